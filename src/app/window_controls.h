#pragma once
// The controls of the main window that commands and services reach, by their layout names.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QWidget>
#include <utility>
#include <vector>

#include "navdata/formats/format_table.h"

namespace roamsync {

struct WindowControls {
  // Device Info
  QLineEdit *Edit_Model, *Edit_Username, *Edit_SerialNo, *Edit_Waypoint, *Edit_Route, *Edit_Track, *Edit_datalog;
  QProgressBar *CGauge_WPTNUM, *CGauge_ROUTENUM, *CGauge_TRACKNUM, *CGauge_LOGNUM;
  // Message log and progress
  QPlainTextEdit* Memo2;
  QProgressBar *ProgressBar1, *CGauge1;
  QLabel* Label_sec;
  QPushButton* ButtonCancel;  // shown only while a command runs; Esc does the same
  // Setup
  QComboBox* ComboBoxPort;
  QLineEdit* EditFileDirectory;
  QPushButton *BitBtn_Browse, *Button_Connect;
  // Pages
  QTabWidget* PageControl1;
  QWidget *CloneCommands, *LogData, *WRT_Data, *DeviceSettings, *SpeedSprite, *UserName, *Misc;
  QCheckBox *CheckBoxWPT, *CheckBoxRTE, *CheckBoxTRK, *CheckBoxFilePrefix, *CheckBoxAutoSequence;
  QLineEdit *MaskEditFilePrefix, *MaskEdit_username;
  // Settings, User Name and Speed Sprite.
  QPushButton *BitBtn_Read_settings, *BitBtn_Write_Settings, *BitBtn_Read_Username, *BitBtn_Write_username;
  QPushButton *BitBtn_Read_Max_Speeds, *BitBtn_Del_Max_speeds;
  // The conversions of Misc.
  QPushButton *BitBtn_WPT_CONVERT, *BitBtn_TRK_CONVERT, *BitBtnSBN;
  QGroupBox* RadioGroup_Format;
  std::vector<std::pair<QRadioButton*, TextFormat>> FormatChoices;  // the items of RadioGroup_Format
  QPushButton *BitBtnRead, *BitBtnWrite, *BitBtnDel;
  QCheckBox* CheckBoxCheckFirst;  // Write reads the files and asks before anything is sent
  QCheckBox *CheckBox_NMEA, *CheckBox_GPX, *CheckBox_KML, *CheckBox_PLT, *CheckBox_WPT;
  QPushButton *BitBtn_Exit, *BitBtn_About;
  // Service panel, hidden in normal use
  QWidget* PanelDebug;
  QComboBox *ComboBox1, *ComboBox2;
  QPushButton* Button6;  // "Lang Test"
  QPushButton* Button_OZIWPT2BIX;  // the scrambled waypoint image; hidden
  // One upload each, in a connection of its own, whatever the Roam.Data check boxes say.
  QPushButton *ButtonUploadWaypoint, *ButtonUploadRoute, *ButtonUploadTrack;
  // The receiver deletes only whole kinds (the Delete command); these stay without a handler.
  QPushButton *ButtonDeleteAllWaypoint, *ButtonDeleteAllRoute, *Button7, *ButtonDeleteTrack;
  // The memory service.
  QPushButton *ButRDNAVDATA, *ButWRNAVDATA, *ButChecksum, *Button2, *Button_UploadBIX, *ButtonBackup, *ButtonUploadConfig;
  QPushButton *BitBtn_Backup, *BitBtnRestore;
  // The data logger: its page, and the conversion that also sits on "Misc".
  QPushButton *BitBtn_Read_datalogger, *BitBtn_SBP_Conversion, *BitBtn_LOGDATA_DEL, *BitBtn4;
  QLineEdit *EditAddr, *EditLen;
  QLabel *LabelCheckSumRead, *LabelCheckSum, *LabelCheckSumWrite;
  QPlainTextEdit* MemoBin;
};

// Builds every area of the window into parent (object names as the layout gives them) and
// returns the controls.
WindowControls BuildWindow(QWidget* parent);

}  // namespace roamsync
