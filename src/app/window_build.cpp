/*
 * Creates every widget of the main window and of the service panel and gives each an object name.
 * BuildWindow records the pointers the handlers need in a WindowControls and returns it by value.
 * Widgets are made without a parent and become children of the window or panel once their layout
 * is installed, so Qt deletes them with it; the struct holds plain pointers only. Helpers fix
 * shared looks, each Build function lays out one group or page, and BuildWindow joins them into
 * one grid and makes the service panel a separate hidden window.
 */
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <vector>

#include "app/window_controls.h"

namespace roamsync {

namespace {
// Every widget is made here, so each gets an object name. The service panel's findChild lookups
// and the screenshot file names rely on these names.
template <typename T, typename... Args>
T* Named(const char* name, Args&&... args) {
  T* widget = new T(std::forward<Args>(args)...);
  widget->setObjectName(name);
  return widget;
}

// The 132 by 34 minimum gives buttons one size however short their caption; an empty hint leaves
// the tooltip unset.
QPushButton* Button(const char* name, const QString& caption, const QString& hint = {}) {
  auto* button = Named<QPushButton>(name, caption);
  button->setMinimumSize(132, 34);
  if (!hint.isEmpty()) button->setToolTip(hint);
  return button;
}

// Device details are shown, not edited: these fields refuse typing but still allow selecting and
// copying.
QLineEdit* ReadOnly(const char* name) {
  auto* edit = Named<QLineEdit>(name);
  edit->setReadOnly(true);
  return edit;
}

// The range of 0 to 100, with the percentage as centred text, means ApplyGauge need only set the
// value and colour. The fixed width keeps the gauges lined up in their column.
QProgressBar* Gauge(const char* name) {
  auto* gauge = Named<QProgressBar>(name);
  gauge->setRange(0, 100);
  gauge->setValue(0);
  gauge->setFormat("%p%");
  gauge->setTextVisible(true);
  gauge->setAlignment(Qt::AlignCenter);
  gauge->setFixedWidth(110);
  return gauge;
}

// A page with a row of command buttons and room for more below.
QWidget* ButtonPage(const char* name, std::initializer_list<QWidget*> widgets, const QString& note = {}) {
  auto* page = Named<QWidget>(name);
  auto* layout = new QVBoxLayout(page);
  auto* row = new QHBoxLayout;
  for (QWidget* w : widgets) row->addWidget(w);
  // With a single widget there is no stretch, so that widget takes the whole row, as the log data
  // group does.
  if (widgets.size() > 1) row->addStretch();
  layout->addLayout(row);
  if (!note.isEmpty()) layout->addWidget(new QLabel(note));
  // Pushes the row and the note to the top of the page.
  layout->addStretch();
  return page;
}

QGroupBox* BuildDeviceInfo(WindowControls& c) {
  auto* group = Named<QGroupBox>("GroupBoxDevice", "Device Info");
  auto* grid = new QGridLayout(group);
  c.Edit_Model = ReadOnly("Edit_Model");
  c.Edit_SerialNo = ReadOnly("Edit_SerialNo");
  c.Edit_Username = ReadOnly("Edit_Username");
  c.Edit_Waypoint = ReadOnly("Edit_Waypoint");
  c.Edit_Route = ReadOnly("Edit_Route");
  c.Edit_Track = ReadOnly("Edit_Track");
  c.Edit_datalog = ReadOnly("Edit_datalog");
  c.CGauge_WPTNUM = Gauge("CGauge_WPTNUM");
  c.CGauge_ROUTENUM = Gauge("CGauge_ROUTENUM");
  c.CGauge_TRACKNUM = Gauge("CGauge_TRACKNUM");
  c.CGauge_LOGNUM = Gauge("CGauge_LOGNUM");
  // The first three rows have no gauge and leave column 2 empty. The labels are named here but not
  // kept in the controls.
  struct Row {
    const char* label;
    const char* caption;
    QLineEdit* edit;
    QProgressBar* gauge;
  } rows[] = {{"Label_Model", "Model", c.Edit_Model, nullptr},
              {"Label_Serial_Num", "Serial Num", c.Edit_SerialNo, nullptr},
              {"Label_Username", "Username", c.Edit_Username, nullptr},
              {"Label_Waypoint", "Waypoint", c.Edit_Waypoint, c.CGauge_WPTNUM},
              {"Label_Route", "route", c.Edit_Route, c.CGauge_ROUTENUM},
              {"Label_Track", "Track", c.Edit_Track, c.CGauge_TRACKNUM},
              {"Label_LogData", "Log Data", c.Edit_datalog, c.CGauge_LOGNUM}};
  int r = 0;
  for (const auto& row : rows) {
    grid->addWidget(Named<QLabel>(row.label, row.caption), r, 0);
    grid->addWidget(row.edit, r, 1);
    if (row.gauge) grid->addWidget(row.gauge, r, 2);
    ++r;
  }
  // Only the text column widens with the window.
  grid->setColumnStretch(1, 1);
  return group;
}

QGroupBox* BuildSetup(WindowControls& c) {
  auto* group = Named<QGroupBox>("GroupBox_Setup", "Setup");
  auto* grid = new QGridLayout(group);
  c.ComboBoxPort = Named<QComboBox>("ComboBoxPort");
  // Editable, so a port that is not in the discovered list can be typed in; the screenshot program
  // sets one this way.
  c.ComboBoxPort->setEditable(true);
  c.ComboBoxPort->setToolTip("re-plug USB to detect GPS COM port");
  c.ComboBoxPort->setMinimumWidth(120);
  c.EditFileDirectory = Named<QLineEdit>("EditFileDirectory");
  // Disabled, so the user cannot type a folder here.
  c.EditFileDirectory->setEnabled(false);
  c.BitBtn_Browse = Button("BitBtn_Browse", "...");
  // Button gave the common 132 by 34 minimum; this smaller one replaces it for the short "..."
  // caption.
  c.BitBtn_Browse->setMinimumSize(40, 30);
  c.Button_Connect = Button("Button_Connect", "Connect", "Device needs to be in  ROAMSYNC mode !!!");
  grid->addWidget(Named<QLabel>("Label2", "Port"), 0, 0);
  grid->addWidget(c.ComboBoxPort, 0, 1);
  // Connect spans columns 2 and 3, above the folder row, whose Browse button takes column 3.
  grid->addWidget(c.Button_Connect, 0, 2, 1, 2);
  grid->addWidget(c.EditFileDirectory, 1, 0, 1, 3);
  grid->addWidget(c.BitBtn_Browse, 1, 3);
  grid->setColumnStretch(1, 1);
  return group;
}

QGroupBox* BuildProgress(WindowControls& c) {
  auto* group = Named<QGroupBox>("Progress", "Progress");
  auto* row = new QHBoxLayout(group);
  c.ProgressBar1 = Named<QProgressBar>("ProgressBar1");
  c.ProgressBar1->setRange(0, 100);
  c.ProgressBar1->setTextVisible(false);
  c.CGauge1 = Gauge("CGauge1");
  c.CGauge1->setFixedWidth(70);
  c.Label_sec = Named<QLabel>("Label_sec");
  // The seconds label starts hidden; ReportProgress updates its text whether or not it shows.
  c.Label_sec->setVisible(false);
  c.ButtonCancel = Named<QPushButton>("ButtonCancel");
  c.ButtonCancel->setText("Cancel");
  // SetBusy shows the Cancel button only while a command runs.
  c.ButtonCancel->setVisible(false);
  // Stretch factor 1 lets the bar take whatever width the gauge, label and button leave.
  row->addWidget(c.ProgressBar1, 1);
  row->addWidget(c.CGauge1);
  row->addWidget(c.Label_sec);
  row->addWidget(c.ButtonCancel);
  return group;
}

QWidget* BuildRoamData(WindowControls& c) {
  auto* page = Named<QWidget>("WRT_Data");
  auto* layout = new QGridLayout(page);
  auto* data = new QVBoxLayout;
  c.CheckBoxWPT = Named<QCheckBox>("CheckBoxWPT", "Waypoints");
  c.CheckBoxRTE = Named<QCheckBox>("CheckBoxRTE", "Routes");
  c.CheckBoxTRK = Named<QCheckBox>("CheckBoxTRK", "Track");
  for (QCheckBox* box : {c.CheckBoxWPT, c.CheckBoxRTE, c.CheckBoxTRK}) {
    // All three kinds of data start chosen.
    box->setChecked(true);
    data->addWidget(box);
  }
  data->addStretch();

  auto* naming = Named<QGroupBox>("GroupBox_Naming", "Naming");
  auto* grid = new QGridLayout(naming);
  c.CheckBoxFilePrefix = Named<QCheckBox>("CheckBoxFilePrefix");
  c.MaskEditFilePrefix = Named<QLineEdit>("MaskEditFilePrefix", "GPSTrip_");
  c.CheckBoxAutoSequence = Named<QCheckBox>("CheckBoxAutoSequence");
  // The prefix box starts unchecked with "GPSTrip_" in its field; the auto sequence starts
  // checked.
  c.CheckBoxAutoSequence->setChecked(true);
  grid->addWidget(c.CheckBoxFilePrefix, 0, 0);
  grid->addWidget(Named<QLabel>("Label9", "Prefix"), 0, 1);
  grid->addWidget(c.MaskEditFilePrefix, 0, 2);
  grid->addWidget(c.CheckBoxAutoSequence, 1, 0);
  grid->addWidget(Named<QLabel>("Label10", "Auto sequence (001~999)"), 1, 1, 1, 2);
  grid->setColumnStretch(2, 1);

  // The format choice exists but stays disabled and out of sight, at the OziExplorer format.
  c.RadioGroup_Format = Named<QGroupBox>("RadioGroup_Format");
  auto* formats = new QVBoxLayout(c.RadioGroup_Format);
  // Only formats marked for the window get a choice. Each choice is paired with its format id in
  // FormatChoices, in table order.
  for (const FileFormat& format : FileFormats()) {
    if (!format.in_window) continue;
    auto* choice = new QRadioButton(QString::fromUtf8(format.window_name.data(), static_cast<qsizetype>(format.window_name.size())));
    // FormatChoices is empty only while the first choice is made, which the value-initialised
    // struct of BuildWindow ensures, so only the first listed format starts checked. Radio buttons
    // in one group box are exclusive by default in Qt.
    choice->setChecked(c.FormatChoices.empty());
    formats->addWidget(choice);
    c.FormatChoices.emplace_back(choice, format.id);
  }
  c.RadioGroup_Format->setEnabled(false);
  c.RadioGroup_Format->setVisible(false);

  auto* buttons = new QVBoxLayout;
  c.BitBtnRead = Button("BitBtnRead", "Read", "Read selected data to PC");
  c.BitBtnWrite = Button("BitBtnWrite", "Write", "Write selected data  to device");
  c.BitBtnDel = Button("BitBtnDel", "Delete", "Delete selected data  from device");
  for (QPushButton* b : {c.BitBtnRead, c.BitBtnWrite, c.BitBtnDel}) buttons->addWidget(b);
  // Under the two buttons it changes: a Write that reads the files and asks first.
  c.CheckBoxCheckFirst = Named<QCheckBox>("CheckBoxCheckFirst", "Check first");
  c.CheckBoxCheckFirst->setToolTip("Read the files and the receiver's counts, say what Write would send, and ask before sending");
  buttons->addWidget(c.CheckBoxCheckFirst);
  buttons->addStretch();

  // Row 0 holds the kinds, the naming group and the buttons; the hidden format group sits under
  // the kinds, and only the naming column widens.
  layout->addLayout(data, 0, 0);
  layout->addWidget(naming, 0, 1);
  layout->addLayout(buttons, 0, 2);
  layout->addWidget(c.RadioGroup_Format, 1, 0);
  layout->setColumnStretch(1, 1);
  return page;
}

QWidget* BuildMisc(WindowControls& c) {
  auto* page = Named<QWidget>("Misc");
  auto* layout = new QGridLayout(page);
  // Wraps one button in a titled box, for the three conversion groups.
  auto group = [](const char* name, const char* title, QPushButton* button) {
    auto* box = Named<QGroupBox>(name, title);
    (new QVBoxLayout(box))->addWidget(button);
    return box;
  };
  c.BitBtn_WPT_CONVERT = Button("BitBtn_WPT_CONVERT", "Convert", "Convert *_WPT.bin to *.wpt,*.gpx,*.kml");
  c.BitBtn_TRK_CONVERT = Button("BitBtn_TRK_CONVERT", "Convert", "Convert *_TRK.bin to *.plt,*.gpx,*.kml,*.nmea");
  c.BitBtnSBN = Button("BitBtnSBN", "Convert", "Convert *.sbn(*txt) to *.plt,*.gpx,*.kml,*.nmea");
  layout->addWidget(group("GroupBox_WPT", "Waypoint(WPT.BIN)", c.BitBtn_WPT_CONVERT), 0, 0);
  layout->addWidget(group("GroupBox_TRK", "Track(TRK.BIN)", c.BitBtn_TRK_CONVERT), 0, 1);
  layout->addWidget(group("GroupBox_SD", "SD Card(SBN/TXT)", c.BitBtnSBN), 1, 0);
  // The SBP button has no group of its own and sits beside the SD card group.
  c.BitBtn4 = Button("BitBtn4", "Convert SBP", "Convert *.sbp to *.plt,*.gpx,*.kml,*.nmea");
  layout->addWidget(c.BitBtn4, 1, 1);

  auto* output = Named<QGroupBox>("GroupBox_Output", "Output");
  auto* boxes = new QVBoxLayout(output);
  c.CheckBox_NMEA = Named<QCheckBox>("CheckBox_NMEA", "*.NMEA");
  c.CheckBox_PLT = Named<QCheckBox>("CheckBox_PLT", "*.PLT");
  c.CheckBox_KML = Named<QCheckBox>("CheckBox_KML", "*.KML");
  c.CheckBox_GPX = Named<QCheckBox>("CheckBox_GPX", "*.GPX");
  c.CheckBox_WPT = Named<QCheckBox>("CheckBox_WPT", "*.WPT ");
  c.CheckBox_WPT->setToolTip("for waypint ONLY!");
  for (QCheckBox* box : {c.CheckBox_NMEA, c.CheckBox_PLT, c.CheckBox_KML, c.CheckBox_GPX, c.CheckBox_WPT}) {
    // Every output type starts chosen.
    box->setChecked(true);
    boxes->addWidget(box);
  }
  // The output group spans both rows of column 2, beside all four converters.
  layout->addWidget(output, 0, 2, 2, 1);
  return page;
}

QWidget* BuildServicePanel(WindowControls& c) {
  auto* panel = Named<QWidget>("PanelDebug");
  panel->setWindowTitle("Service");
  auto* grid = new QGridLayout(panel);
  int column = 0;
  // Five buttons fill row 0, columns 0 to 4; afterwards column is 5, where Lang Test goes.
  for (const auto& [name, caption] : std::initializer_list<std::pair<const char*, const char*>>{
           {"ButRDNAVDATA", "Read"}, {"ButWRNAVDATA", "Program"}, {"ButChecksum", "Check"},
           {"Button2", "InternalBoot"}, {"Button1", "Scan"}}) {
    grid->addWidget(Button(name, caption), 0, column++);
  }
  // The grid is installed on the panel, so addWidget has already made each button a child of it,
  // and findChild finds it by the name just given. Button1 is the only one not kept.
  c.ButRDNAVDATA = panel->findChild<QPushButton*>("ButRDNAVDATA");
  c.ButRDNAVDATA->setToolTip("back up all data");
  c.ButWRNAVDATA = panel->findChild<QPushButton*>("ButWRNAVDATA");
  c.ButWRNAVDATA->setToolTip("load backup data");
  c.ButChecksum = panel->findChild<QPushButton*>("ButChecksum");
  c.Button2 = panel->findChild<QPushButton*>("Button2");
  c.EditAddr = Named<QLineEdit>("EditAddr");
  c.EditAddr->setText("0x400e0000");
  c.EditLen = Named<QLineEdit>("EditLen");
  c.EditLen->setText("0x00010000");
  // Each checksum label shows 0000 until ShowChecksum writes a read, check or write result into
  // it.
  c.LabelCheckSumRead = Named<QLabel>("LabelCheckSumRead", "0000");
  c.LabelCheckSum = Named<QLabel>("LabelCheckSum", "0000");
  c.LabelCheckSumWrite = Named<QLabel>("LabelCheckSumWrite", "0000");
  c.Button_UploadBIX = Button("Button_UploadBIX", "Upload  BIX");
  c.Button_UploadBIX->hide();  // for service staff who know its access code
  // The ampersand makes B, and in Restore the s, the keyboard mnemonic; the window keeps such
  // English captions in its mnemonics_ map.
  c.ButtonBackup = Button("ButtonBackup", "&Backup");
  c.ButtonUploadConfig = Button("ButtonUploadConfig", "Re&store");
  c.MemoBin = Named<QPlainTextEdit>("MemoBin");
  // Read-only and kept short, so the panel stays compact.
  c.MemoBin->setReadOnly(true);
  c.MemoBin->setMaximumHeight(80);
  // Row 3 holds the address, the length and the three checksum labels; row 4 holds Backup, Restore
  // and the hidden BIX upload.
  grid->addWidget(c.EditAddr, 3, 0);
  grid->addWidget(c.EditLen, 3, 1);
  grid->addWidget(c.LabelCheckSumRead, 3, 2);
  grid->addWidget(c.LabelCheckSum, 3, 3);
  grid->addWidget(c.LabelCheckSumWrite, 3, 4);
  grid->addWidget(c.ButtonBackup, 4, 0);
  grid->addWidget(c.ButtonUploadConfig, 4, 1);
  grid->addWidget(c.Button_UploadBIX, 4, 2);
  // The text box runs across all six columns of row 5.
  grid->addWidget(c.MemoBin, 5, 0, 1, 6);
  c.Button6 = Button("Button6", "Lang Test");
  // Lang Test takes the free column 5 of the row 0 buttons.
  grid->addWidget(c.Button6, 0, column);
  // Shown only to service staff who know its access code.
  c.Button_OZIWPT2BIX = Button("Button_OZIWPT2BIX", "OZI WPT -> BIX");
  c.Button_OZIWPT2BIX->hide();
  grid->addWidget(c.Button_OZIWPT2BIX, 6, 0, 1, 2);
  // Under the selectors, a group per kind of data: its upload and its (inert) deletions.
  c.ButtonUploadWaypoint = Button("ButtonUploadWaypoint", "PC->device", "append  waypoints");
  c.ButtonDeleteAllWaypoint = Button("ButtonDeleteAllWaypoint", "Delete All");
  c.Button7 = Button("Button7", "Delete");
  c.ButtonUploadRoute = Button("ButtonUploadRoute", "PC->device", "append  routes");
  c.ButtonDeleteAllRoute = Button("ButtonDeleteAllRoute", "Delete All");
  c.ButtonUploadTrack = Button("ButtonUploadTrack", "PC->device", "Old track will be overridden !!!");
  c.ButtonDeleteTrack = Button("ButtonDeleteTrack", "Delete");
  // The Waypoint group has three buttons and the others two; each group stacks its buttons with a
  // stretch below them.
  struct Kind {
    const char* name;
    const char* title;
    std::vector<QPushButton*> buttons;
  };
  const Kind groups[] = {
      {"GroupBoxUploadWaypoint", "Waypoint", {c.ButtonUploadWaypoint, c.ButtonDeleteAllWaypoint, c.Button7}},
      {"GroupBoxUploadRoute", "Route", {c.ButtonUploadRoute, c.ButtonDeleteAllRoute}},
      {"GroupBoxUploadTrack", "Track", {c.ButtonUploadTrack, c.ButtonDeleteTrack}}};
  auto* kinds = new QHBoxLayout;
  for (const Kind& kind : groups) {
    auto* box = Named<QGroupBox>(kind.name, kind.title);
    auto* column = new QVBoxLayout(box);
    for (QPushButton* b : kind.buttons) column->addWidget(b);
    column->addStretch();
    kinds->addWidget(box);
  }
  // The three groups share row 2 across all six columns, under the selectors.
  grid->addLayout(kinds, 2, 0, 1, 6);
  c.ComboBox1 = Named<QComboBox>("ComboBox1");
  c.ComboBox2 = Named<QComboBox>("ComboBox2");
  // Editable, so the prompt text shows in an empty selector. ComboBox1 is the route selector and
  // ComboBox2 the waypoint one, matching ResetSelector and AddSelectorItem.
  c.ComboBox1->setEditable(true);
  c.ComboBox2->setEditable(true);
  c.ComboBox1->setEditText("Select a route");
  c.ComboBox2->setEditText("Select a waypoint");
  // The two selectors split row 1, three columns each.
  grid->addWidget(c.ComboBox1, 1, 0, 1, 3);
  grid->addWidget(c.ComboBox2, 1, 3, 1, 3);
  return panel;
}
}  // namespace

WindowControls BuildWindow(QWidget* parent) {
  // Value-initialised, so every pointer starts null and FormatChoices starts empty before the
  // builders fill them.
  WindowControls c{};
  auto* root = new QGridLayout(parent);

  auto* log_group = Named<QGroupBox>("GroupBox_command_execution", "Command Execution");
  c.Memo2 = Named<QPlainTextEdit>("Memo2");
  c.Memo2->setReadOnly(true);
  c.Memo2->setToolTip("select  file to view ");
  (new QVBoxLayout(log_group))->addWidget(c.Memo2);

  c.PageControl1 = Named<QTabWidget>("PageControl1");
  c.BitBtn_Backup = Button("BitBtn_Backup", "Backup", "Backup all data to PC");
  c.BitBtnRestore = Button("BitBtnRestore", "Restore", "Restore all data to device ");
  c.CloneCommands = ButtonPage("CloneCommands", {c.BitBtn_Backup, c.BitBtnRestore});
  auto* logger = Named<QGroupBox>("GroupBox_Logger", "Logger(SBP)");
  auto* logger_row = new QHBoxLayout(logger);
  c.BitBtn_Read_datalogger = Button("BitBtn_Read_datalogger", "Read", "Download  log data(*.sbp)");
  c.BitBtn_SBP_Conversion = Button("BitBtn_SBP_Conversion", "Convert", "Convert *.sbp to *.plt,*.gpx,*.kml,*.nmea");
  c.BitBtn_LOGDATA_DEL = Button("BitBtn_LOGDATA_DEL", "Delete", "Delete log data (sbp) from the device");
  for (QWidget* b : {c.BitBtn_Read_datalogger, c.BitBtn_SBP_Conversion, c.BitBtn_LOGDATA_DEL}) {
    logger_row->addWidget(b);
  }
  logger_row->addStretch();
  // The log data page holds one group, so the group fills the row.
  c.LogData = ButtonPage("LogData", {logger});
  c.WRT_Data = BuildRoamData(c);
  c.BitBtn_Read_settings = Button("BitBtn_Read_settings", "Read", "Read device settings(*.set)");
  c.BitBtn_Write_Settings = Button("BitBtn_Write_Settings", "Write", "Write settings(*.set) to device");
  c.DeviceSettings = ButtonPage("DeviceSettings", {c.BitBtn_Read_settings, c.BitBtn_Write_Settings});
  c.BitBtn_Read_Max_Speeds = Button("BitBtn_Read_Max_Speeds", "Read", "Download max/max avg speeds (*.spd)");
  c.BitBtn_Del_Max_speeds = Button("BitBtn_Del_Max_speeds", "Clear", "Delete max/max avg history speeds");
  // The note appears under the two buttons, above the page's stretch.
  c.SpeedSprite = ButtonPage("SpeedSprite", {c.BitBtn_Read_Max_Speeds, c.BitBtn_Del_Max_speeds},
                             "International version only");
  // Thirteen places, each taking any character: what the receiver accepts is decided when the
  // name is written, so a refused character gets the "Invalid username" box rather than being
  // swallowed by the field. The underscore marks the free places and is itself refused anyway.
  c.MaskEdit_username = Named<QLineEdit>("MaskEdit_username");
  c.MaskEdit_username->setInputMask("xxxxxxxxxxxxx;_");
  c.MaskEdit_username->setToolTip("max 13 char, 0-9,A-Z");
  // The field is wide enough for sixteen W characters, so all thirteen places show with room to
  // spare.
  c.MaskEdit_username->setMinimumWidth(c.MaskEdit_username->fontMetrics().horizontalAdvance(QString(16, 'W')));
  c.BitBtn_Read_Username = Button("BitBtn_Read_Username", "Read");
  c.BitBtn_Write_username = Button("BitBtn_Write_username", "Write", "Write device user name(max 13 char,0..9,a..Z)");
  c.UserName = ButtonPage("UserName", {c.MaskEdit_username, c.BitBtn_Read_Username, c.BitBtn_Write_username});
  c.Misc = BuildMisc(c);
  // The array order is the tab order, which is also the order in which the screenshot program
  // walks the pages.
  const std::pair<QWidget*, const char*> pages[] = {
      {c.CloneCommands, "Clone "}, {c.LogData, "Log.Data"},         {c.WRT_Data, "Roam.Data"},
      {c.DeviceSettings, "Settings"}, {c.SpeedSprite, "Speed Sprite"}, {c.UserName, "User Name"}, {c.Misc, "Misc"}};
  for (const auto& [page, caption] : pages) c.PageControl1->addTab(page, caption);

  c.BitBtn_Exit = Button("BitBtn_Exit", "Exit");
  c.BitBtn_About = Button("BitBtn_About", "&About");
  auto* bottom = new QHBoxLayout;
  bottom->addStretch();
  bottom->addWidget(c.BitBtn_About);
  bottom->addWidget(c.BitBtn_Exit);

  // Device info fills column 0 of the top two rows, beside the setup and progress groups; the
  // tabs, the log and the bottom buttons span both columns below.
  root->addWidget(BuildDeviceInfo(c), 0, 0, 2, 1);
  root->addWidget(BuildSetup(c), 0, 1);
  root->addWidget(BuildProgress(c), 1, 1);
  root->addWidget(c.PageControl1, 2, 0, 1, 2);
  root->addWidget(log_group, 3, 0, 1, 2);
  root->addLayout(bottom, 4, 0, 1, 2);
  root->setColumnStretch(0, 1);
  // Both columns get equal stretch, so the top half splits evenly as the window widens.
  root->setColumnStretch(1, 1);

  c.PanelDebug = BuildServicePanel(c);
  // Qt::Window makes the panel a top-level window owned by the main window: it is deleted with the
  // main window but shown apart from it. Changing the parent hides a widget, and the explicit hide
  // keeps the panel hidden until ShowServicePanel.
  c.PanelDebug->setParent(parent, Qt::Window);
  c.PanelDebug->hide();
  return c;
}

}  // namespace roamsync
