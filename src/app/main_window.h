#pragma once
// TForm1, the window "ROAMSYNC II": start-up, the command skeleton, the language switch, the
// configuration and port discovery. Command logic lives in the layers below; the handlers here
// only test IsBusy, map controls to options and keep the controls up to date.
#include <QFileSystemWatcher>
#include <QMainWindow>
#include <QTimer>
#include <map>

#include "app/qt_ui.h"
#include "app/window_controls.h"
#include "device/device_session.h"
#include "link/frame_receiver.h"
#include "navdata/download.h"
#include "tools/logger.h"
#include "tools/tool_runner.h"

namespace roamsync {

class MainWindow final : public QMainWindow {
 public:
  static constexpr int kTimerIntervalMs = 400;

  // ports: where the port list and COM<n> are looked up, worked out by main().
  explicit MainWindow(PortMap ports, QWidget* parent = nullptr);

  WindowControls& controls() { return c_; }
  DeviceSession& session() { return session_; }
  QtUi& ui() { return ui_; }
  const QString& output_folder() const { return output_folder_; }
  int rebuilds() const { return rebuilds_; }  // port-list rebuilds so far, the silent first one included

  // F1 and "Lang Test": the other language, applied to every registered caption.
  void ToggleLanguage();
  void SetLanguage(int language);
  void ShowServicePanel();

  // Port discovery: a change seen in /dev or the port-map folder, and the timer that acts on it.
  void DeviceChangeNoticed();
  void Timer1Timer();
  void RebuildPortList();

  // Command handlers.
  void ButtonConnectClick();
  void BitBtnReadClick();
  void BrowseOutputFolder();
  void BitBtnExitClick();
  void ButtonOziWpt2BixClick();
  // Write and Delete, and the one-kind uploads of the service panel.
  void BitBtnWriteClick();
  void BitBtnDelClick();
  void ButtonUploadWaypointClick();
  void ButtonUploadRouteClick();
  void ButtonUploadTrackClick();
  // The memory service and backup/restore.
  void MemoryReadClick();
  void MemoryCheckClick();
  void MemoryProgramClick();
  void UploadBixClick();
  void InternalBootClick();
  void ButtonBackupClick();
  void ButtonUploadConfigClick();
  // The data logger.
  void BitBtn_Read_dataloggerClick();
  void BitBtn_LOGDATA_DELClick();
  void BitBtn_SBP_ConversionClick();
  // Settings, User Name and Speed Sprite.
  void BitBtn_Read_settingsClick();
  void BitBtn_Write_SettingsClick();
  void BitBtn_Read_UsernameClick();
  void BitBtn_Write_usernameClick();
  void BitBtn_Read_Max_SpeedsClick();
  void BitBtn_Del_Max_speedsClick();
  // The conversions of Misc, and a file name selected in the log opened in a viewer.
  void BitBtn_WPT_CONVERTClick();
  void BitBtn_TRK_CONVERTClick();
  void BitBtnSBNClick();
  void Memo2Click();
  // The versions box; the file-name prefix decides whether the two service commands show.
  void BitBtn_AboutClick();

  // When the window is first shown: a companion tool left running by an earlier run of the
  // program, of this user, is ended.
  void EndLeftoverTool();
  ToolContext& tool() { return tool_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  // Runs a command handler; a close asked for while it ran happens once it has finished.
  template <typename Handler>
  void RunCommand(Handler&& handler);
  void LoadSettings();
  void SaveSettings();
  void WatchPorts();
  void SetOutputFolder(const QString& folder);
  // The format of the Roam.Data page's format choice.
  TextFormat ChosenFormat() const;
  // Runs the Write command with the given kinds, the rest of its choices taken from the window.
  void RunWrite(bool waypoints, bool routes, bool track, bool check_first);
  // The output boxes of "Misc".
  OutputChoices ChosenOutputs() const;
  LoggerOptions CurrentLoggerOptions() const;
  // The number in one of the panel's fields; none (after a message box saying why) when it is not one.
  std::optional<std::uint32_t> FieldNumber(QLineEdit* field, const char* name);

  QWidget* central_;
  WindowControls c_;
  QtUi ui_{c_};
  FrameReceiver rx_{SystemClock(), ui_};  // every wait of a command keeps the window alive
  DeviceSession session_;
  SequenceCounter counter_;
  ToolContext tool_;
  QString output_folder_;
  std::map<QWidget*, QString> hints_;  // English hints, shown only in English
  // English captions with a keyboard mnemonic ("&About"): the string table has them without.
  std::map<QAbstractButton*, QString> mnemonics_;
  bool first_rebuild_ = true;
  bool device_change_pending_ = false;
  bool rebuild_allowed_ = true;
  bool closed_ = false;
  bool close_pending_ = false;    // a close came while a command ran
  bool connected_toggle_ = false;  // selects the caption of the connect button only
  int rebuilds_ = 0;
  QTimer timer_;
  QFileSystemWatcher watcher_;
};

}  // namespace roamsync
