/*
 * Builds the main window, connects each control to a handler and holds the session, the
 * companion-tool settings and the UI helper that every command shares. A handler reads the port
 * text and its options from the controls into the session or an options struct, then hands one
 * command function to RunCommand, which runs it at once on the GUI thread. Most handlers return
 * immediately while the helper reports a command as busy. Port list rebuilds after device changes
 * are only flagged and carried out by the timer once no command runs, and closing is deferred the
 * same way, then saves the settings and sends MID_QUIT over an open link.
 */
#include "app/main_window.h"
#include "tools/process.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QDir>
#include <QShortcut>

#include "app/config_store.h"
#include "device/connect.h"
#include "device/local_time.h"
#include "device/memory_commands.h"
#include "navdata/scrambled_image.h"
#include "navdata/upload.h"
#include "tools/about.h"
#include "tools/conversions.h"
#include "tools/device_pages.h"
#include "ui/output_file.h"
#include "link/command_set.h"
#include "link/port_map.h"
#include "ui/caption_registry.h"
#include "ui/port_list.h"
#include "ui/ui_text.h"

namespace roamsync {

namespace {
constexpr const char* kChineseFont = "Noto Sans CJK TC";  // the default fallback picks Japanese shapes
// Converts with the explicit length, so the text need not end in a null character.
QString Q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
}  // namespace

// The order of steps matters: English captions and hints are recorded before any language switch
// changes them, and the stored settings are loaded after the default port choice and folder, so a
// saved port and folder win over them.
MainWindow::MainWindow(PortMap ports, QWidget* parent)
    : QMainWindow(parent), central_(new QWidget(this)), session_(rx_, std::move(ports)) {
  setObjectName("TForm1");
  // The folder the program started in: the companion tool's output file goes there.
  tool_.startup_directory = QDir::currentPath().toStdString();
  tool_.tool = FindCompanionTool(OwnExecutableFolder(), tool_.startup_directory);
  // Either variable may be unset, in which case std::getenv hands a null pointer to
  // ToolCacheFolder.
  tool_.fallback_folder = ToolCacheFolder(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  // BuildWindow creates the controls under central_ and returns the set of pointers that every
  // handler uses through c_.
  c_ = BuildWindow(central_);
  setCentralWidget(central_);
  // Registered captions and their hints, remembered in English for the language switch.
  for (QWidget* w : findChildren<QWidget*>()) {
    // Only widgets that have a hint are kept; SetLanguage puts these English hints back or clears
    // them for another language.
    if (!w->toolTip().isEmpty()) hints_[w] = w->toolTip();
    auto* button = qobject_cast<QAbstractButton*>(w);
    // Only button texts with an '&' are kept, so SetLanguage can restore the mnemonic in English.
    if (button && button->text().contains('&')) mnemonics_[button] = button->text();
  }
  WatchPorts();  // stands for the device notifications
  setWindowTitle("ROAMSYNC II");
  RebuildPortList();
  // Selects the first listed port; LoadSettings below overwrites the edit text with the stored
  // COMn when a port was saved.
  if (c_.ComboBoxPort->count() > 0) c_.ComboBoxPort->setCurrentIndex(0);
  // The current directory is only the first folder shown: LoadSettings replaces it with the stored
  // or default folder.
  SetOutputFolder(WithTrailingSeparator(QDir::currentPath()));
  c_.ComboBox1->clear();
  c_.ComboBox2->clear();
  LoadSettings();
  c_.PageControl1->setCurrentWidget(c_.WRT_Data);

  connect(c_.Button_Connect, &QPushButton::clicked, this, &MainWindow::ButtonConnectClick);
  connect(c_.BitBtnRead, &QPushButton::clicked, this, &MainWindow::BitBtnReadClick);
  connect(c_.BitBtnWrite, &QPushButton::clicked, this, &MainWindow::BitBtnWriteClick);
  connect(c_.BitBtnDel, &QPushButton::clicked, this, &MainWindow::BitBtnDelClick);
  connect(c_.ButtonUploadWaypoint, &QPushButton::clicked, this, &MainWindow::ButtonUploadWaypointClick);
  connect(c_.ButtonUploadRoute, &QPushButton::clicked, this, &MainWindow::ButtonUploadRouteClick);
  connect(c_.ButtonUploadTrack, &QPushButton::clicked, this, &MainWindow::ButtonUploadTrackClick);
  // ButtonDeleteAllWaypoint, ButtonDeleteAllRoute, Button7 and ButtonDeleteTrack stay unbound:
  // the receiver deletes only all of a kind, which the Delete command does.
  connect(c_.BitBtn_Browse, &QPushButton::clicked, this, &MainWindow::BrowseOutputFolder);
  connect(c_.BitBtn_Read_datalogger, &QPushButton::clicked, this, &MainWindow::BitBtn_Read_dataloggerClick);
  connect(c_.BitBtn_LOGDATA_DEL, &QPushButton::clicked, this, &MainWindow::BitBtn_LOGDATA_DELClick);
  // Both buttons start the same conversion handler.
  for (QPushButton* b : {c_.BitBtn_SBP_Conversion, c_.BitBtn4}) {
    connect(b, &QPushButton::clicked, this, &MainWindow::BitBtn_SBP_ConversionClick);
  }
  connect(c_.BitBtn_Read_settings, &QPushButton::clicked, this, &MainWindow::BitBtn_Read_settingsClick);
  connect(c_.BitBtn_Write_Settings, &QPushButton::clicked, this, &MainWindow::BitBtn_Write_SettingsClick);
  connect(c_.BitBtn_Read_Username, &QPushButton::clicked, this, &MainWindow::BitBtn_Read_UsernameClick);
  connect(c_.BitBtn_Write_username, &QPushButton::clicked, this, &MainWindow::BitBtn_Write_usernameClick);
  connect(c_.BitBtn_Read_Max_Speeds, &QPushButton::clicked, this, &MainWindow::BitBtn_Read_Max_SpeedsClick);
  connect(c_.BitBtn_Del_Max_speeds, &QPushButton::clicked, this, &MainWindow::BitBtn_Del_Max_speedsClick);
  connect(c_.BitBtn_WPT_CONVERT, &QPushButton::clicked, this, &MainWindow::BitBtn_WPT_CONVERTClick);
  connect(c_.BitBtn_TRK_CONVERT, &QPushButton::clicked, this, &MainWindow::BitBtn_TRK_CONVERTClick);
  connect(c_.BitBtnSBN, &QPushButton::clicked, this, &MainWindow::BitBtnSBNClick);
  connect(c_.BitBtn_About, &QPushButton::clicked, this, &MainWindow::BitBtn_AboutClick);
  connect(c_.BitBtn_Exit, &QPushButton::clicked, this, &MainWindow::BitBtnExitClick);
  connect(c_.Button6, &QPushButton::clicked, this, &MainWindow::ToggleLanguage);
  connect(c_.ButtonCancel, &QPushButton::clicked, this, [this] { ui_.RequestCancel(); });
  connect(c_.Button_OZIWPT2BIX, &QPushButton::clicked, this, &MainWindow::ButtonOziWpt2BixClick);
  connect(c_.ButRDNAVDATA, &QPushButton::clicked, this, &MainWindow::MemoryReadClick);
  connect(c_.ButChecksum, &QPushButton::clicked, this, &MainWindow::MemoryCheckClick);
  connect(c_.ButWRNAVDATA, &QPushButton::clicked, this, &MainWindow::MemoryProgramClick);
  connect(c_.Button_UploadBIX, &QPushButton::clicked, this, &MainWindow::UploadBixClick);
  connect(c_.Button2, &QPushButton::clicked, this, &MainWindow::InternalBootClick);
  for (QPushButton* b : {c_.BitBtn_Backup, c_.ButtonBackup}) {
    connect(b, &QPushButton::clicked, this, &MainWindow::ButtonBackupClick);
  }
  for (QPushButton* b : {c_.BitBtnRestore, c_.ButtonUploadConfig}) {
    connect(b, &QPushButton::clicked, this, &MainWindow::ButtonUploadConfigClick);
  }
  // Routes can be chosen only in a format that has them.
  for (const auto& [choice, format] : c_.FormatChoices) {
    // The init-capture copies format into the slot, which enables the route box only when that
    // format offers routes.
    connect(choice, &QRadioButton::toggled, this, [this, format = format](bool on) {
      if (on) c_.CheckBoxRTE->setEnabled(FormatOf(format).offers_routes);
    });
  }
  // The window sees F1 before any of its controls does.
  qApp->installEventFilter(this);
  // The service panel is for the receiver maker's service staff: Ctrl+Shift+S opens it.
  auto* service = new QShortcut(QKeySequence("Ctrl+Shift+S"), this);
  connect(service, &QShortcut::activated, this, &MainWindow::ShowServicePanel);

  // Every tick runs Timer1Timer, the only place a flagged port list rebuild is carried out.
  timer_.setInterval(kTimerIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &MainWindow::Timer1Timer);
  timer_.start();

  adjustSize();
  // Width is at least 740 pixels; height comes from the layout's size hint.
  setFixedSize(sizeHint().expandedTo(QSize(740, 0)));  // not resizable
}

void MainWindow::WatchPorts() {
  // The port map's folder is created first, because QFileSystemWatcher cannot watch a path that
  // does not exist; the device folder is watched only when the map names one.
  const QString folder = QString::fromStdString(session_.port_map.folder);
  if (!folder.isEmpty()) {
    QDir().mkpath(folder);
    watcher_.addPath(folder);
  }
  if (!session_.port_map.dev_folder.empty()) watcher_.addPath(QString::fromStdString(session_.port_map.dev_folder));
  // A directory change only flags a rebuild through DeviceChangeNoticed; nothing is rebuilt here.
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &MainWindow::DeviceChangeNoticed);
}

void MainWindow::SetOutputFolder(const QString& folder) {
  // Normalised so the edit field and every command see exactly one trailing separator.
  output_folder_ = WithTrailingSeparator(folder);
  c_.EditFileDirectory->setText(output_folder_);
}

void MainWindow::LoadSettings() {
  const StoredConfiguration stored = LoadConfiguration();
  // LoadConfiguration keeps the port within 0..255, so narrowing to uint8_t loses nothing.
  session_.last_port = static_cast<std::uint8_t>(stored.last_port);
  // Port 0 means none was saved, so the edit text stays as the constructor set it.
  if (stored.last_port != 0) c_.ComboBoxPort->setEditText("COM" + QString::number(stored.last_port));
  SetOutputFolder(stored.folder);
  c_.CheckBox_NMEA->setChecked(stored.nmea);
  c_.CheckBox_GPX->setChecked(stored.gpx);
  c_.CheckBox_KML->setChecked(stored.kml);
  c_.CheckBox_PLT->setChecked(stored.plt);
  c_.CheckBox_WPT->setChecked(stored.wpt);
}

void MainWindow::SaveSettings() {
  StoredConfiguration c;
  c.last_port = session_.last_port;
  // The folder saved is the text shown in the folder field, which SetOutputFolder keeps equal to
  // output_folder_.
  c.folder = c_.EditFileDirectory->text();
  c.nmea = c_.CheckBox_NMEA->isChecked();
  c.gpx = c_.CheckBox_GPX->isChecked();
  c.kml = c_.CheckBox_KML->isChecked();
  c.plt = c_.CheckBox_PLT->isChecked();
  c.wpt = c_.CheckBox_WPT->isChecked();
  SaveConfiguration(c);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // A double click in the bin memo's viewport clears it and is consumed.
  if (event->type() == QEvent::MouseButtonDblClick && watched == c_.MemoBin->viewport()) {
    c_.MemoBin->clear();
    return true;
  }
  // A click in the log with text selected: the selection is taken as a file name once the log
  // has had the release, which drops a selection that was merely clicked into. A double click
  // there does nothing of its own.
  if (event->type() == QEvent::MouseButtonRelease && watched == c_.Memo2->viewport() &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // The release is not consumed and still reaches the log; the zero-delay timer runs Memo2Click
    // after the log has handled it.
    QTimer::singleShot(0, this, &MainWindow::Memo2Click);
  }
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    auto* widget = qobject_cast<QWidget*>(watched);
    // Keys arrive here for every widget of the application; only this window or a widget inside it
    // counts, so F1 or Esc in a separate dialog is left alone.
    const bool ours = widget && (widget == this || widget->window() == this);
    if (ours && key == Qt::Key_F1) {
      ToggleLanguage();
      // F1 is consumed, so no control in the window acts on it as well.
      return true;
    }
    // Esc stops the running command; without one it does what it always did.
    if (ours && key == Qt::Key_Escape && ui_.IsBusy()) {
      ui_.RequestCancel();
      return true;
    }
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Focus goes to the connect button each time the window is shown.
  c_.Button_Connect->setFocus();
}

void MainWindow::SetLanguage(int language) {
  ui_.SetLanguage(language);
  // Everything below uses the language the helper reports after the call, not the raw argument.
  const int lang = ui_.Language();
  // Chinese switches to the named CJK font at the current point size; any other language goes back
  // to the application font.
  setFont(lang == kLanguageChinese ? QFont(kChineseFont, font().pointSize()) : QApplication::font());
  // Each registered caption is found by object name and skipped when no widget has that name; the
  // widget's kind decides where the text goes: a tab of PageControl1, a group title, a button or a
  // label.
  for (const auto& entry : kMainWindowCaptions) {
    const QString name = QString::fromUtf8(entry.control.data(), static_cast<qsizetype>(entry.control.size()));
    const QString caption = Q(UiTextIn(entry.row, lang));
    QWidget* w = findChild<QWidget*>(name);
    if (!w) continue;
    if (const int tab = c_.PageControl1->indexOf(w); tab >= 0) {
      c_.PageControl1->setTabText(tab, caption);
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
      group->setTitle(caption);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      const auto mnemonic = mnemonics_.find(button);
      // In English a button keeps its recorded mnemonic text only while that text minus its '&'
      // equals the new caption; e.g. a recorded "&Read" with caption "Read" stays "&Read", while
      // any other caption replaces it.
      const bool keep = lang == kLanguageEnglish && mnemonic != mnemonics_.end() &&
                        QString(mnemonic->second).remove('&') == caption;
      button->setText(keep ? mnemonic->second : caption);
    } else if (auto* label = qobject_cast<QLabel*>(w)) {
      label->setText(caption);
    }
  }
  // Hints are shown only in English; any other language clears every recorded hint.
  for (const auto& [widget, hint] : hints_) widget->setToolTip(lang == kLanguageEnglish ? hint : QString());
  // The cancel button is not in the caption registry, so its two texts are set here.
  c_.ButtonCancel->setText(lang == kLanguageChinese ? Q("取消") : QString("Cancel"));
  // The connect button is registered with "Connect"; while connected it must keep saying so.
  if (connected_toggle_) ui_.SetConnectCaption(TextId::kDisconnect);
}

// XOR with 1 flips the lowest bit, so the language alternates between a pair of values such as 0
// and 1.
void MainWindow::ToggleLanguage() { SetLanguage(ui_.Language() ^ 1); }

void MainWindow::ShowServicePanel() {
  // Raised above sibling widgets so the panel is not hidden behind other controls; closeEvent
  // closes it with the window.
  c_.PanelDebug->show();
  c_.PanelDebug->raise();
}

void MainWindow::DeviceChangeNoticed() {
  device_change_pending_ = true;
  // The rebuild itself waits for Timer1Timer, which skips it while a command is busy.
  ui_.FollowLogGauge();
}

void MainWindow::Timer1Timer() {
  // A rebuild may show message boxes, which would hold up a running command's waits: it comes
  // once the command is done.
  if (ui_.IsBusy()) return;
  if (device_change_pending_ && rebuild_allowed_) {
    // Message boxes of the rebuild run their own event loop: no second rebuild meanwhile.
    rebuild_allowed_ = false;
    device_change_pending_ = false;
    RebuildPortList();
    rebuild_allowed_ = true;
  }
  // A change flagged while a rebuild's message boxes were open is cleared here rather than kept
  // for a later tick.
  device_change_pending_ = false;
}

void MainWindow::RebuildPortList() {
  std::vector<std::string> items;
  // The current item texts and the numbers of the ports found now go to RebuildPortItems, which
  // returns the new items and any messages; the first rebuild is told apart by first_rebuild_.
  for (int i = 0; i < c_.ComboBoxPort->count(); ++i) items.push_back(c_.ComboBoxPort->itemText(i).toStdString());
  std::vector<int> found;
  for (const auto& port : EnumerateSerialPorts(session_.port_map)) found.push_back(port.number);
  const PortListUpdate update = RebuildPortItems(items, found, first_rebuild_, ui_.Language());
  // Every message is shown with an OK button before the combo box is refilled.
  for (const auto& message : update.messages) ui_.ShowMessage(message, "", MessageButtons::kOk);
  const QString text = c_.ComboBoxPort->currentText();  // the typed text survives the rebuild
  c_.ComboBoxPort->clear();
  for (const auto& item : update.items) c_.ComboBoxPort->addItem(QString::fromStdString(item));
  c_.ComboBoxPort->setEditText(text);
  first_rebuild_ = false;
  ++rebuilds_;
}

OutputChoices MainWindow::ChosenOutputs() const {
  // Braced initialisation is by position, so the order of the check boxes here must follow the
  // order of OutputChoices' members.
  return {c_.CheckBox_NMEA->isChecked(), c_.CheckBox_GPX->isChecked(), c_.CheckBox_KML->isChecked(),
          c_.CheckBox_PLT->isChecked(), c_.CheckBox_WPT->isChecked()};
}

LoggerOptions MainWindow::CurrentLoggerOptions() const {
  LoggerOptions options;
  options.output_folder = output_folder_.toStdString();
  options.outputs = ChosenOutputs();
  return options;
}

void MainWindow::BitBtn_Read_dataloggerClick() {
  // The log count decides first: with none, " Failed " even while a command runs.
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  const LoggerOptions options = CurrentLoggerOptions();
  // This handler has no busy check of its own: it always runs DownloadLogger, which decides first
  // from the log count.
  RunCommand([&] { DownloadLogger(tool_, session_, ui_, options); });
}

void MainWindow::BitBtn_LOGDATA_DELClick() {
  if (ui_.IsBusy()) return;
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  RunCommand([&] { DeleteLogger(session_, ui_); });
}

void MainWindow::BitBtn_SBP_ConversionClick() {
  if (ui_.IsBusy()) return;
  const LoggerOptions options = CurrentLoggerOptions();
  RunCommand([&] { ConvertLogger(tool_, session_, ui_, options, std::nullopt); });
}

void MainWindow::BitBtn_Read_settingsClick() {
  if (ui_.IsBusy()) return;
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  RunCommand([&] { ReadSettings(tool_, session_, ui_, output_folder_.toStdString()); });
}

void MainWindow::BitBtn_Write_SettingsClick() {
  if (ui_.IsBusy()) return;
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  RunCommand([&] { WriteSettings(tool_, session_, ui_, output_folder_.toStdString(), std::nullopt); });
}

void MainWindow::BitBtn_Read_UsernameClick() {
  if (ui_.IsBusy()) return;
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  RunCommand([&] { ReadUserName(tool_, session_, ui_, nullptr); });
}

void MainWindow::BitBtn_Write_usernameClick() {
  if (ui_.IsBusy()) return;
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  // The field's text without its free places; the command drops the blanks around the name.
  const std::string typed = c_.MaskEdit_username->text().toStdString();
  RunCommand([&] { WriteUserName(tool_, session_, ui_, typed); });
}

void MainWindow::BitBtn_Read_Max_SpeedsClick() {
  if (ui_.IsBusy()) return;
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  RunCommand([&] { ReadSpeeds(session_, ui_, output_folder_.toStdString()); });
}

void MainWindow::BitBtn_Del_Max_speedsClick() {
  if (ui_.IsBusy()) return;
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  RunCommand([&] { ClearSpeeds(tool_, session_, ui_); });
}

void MainWindow::BitBtn_WPT_CONVERTClick() {
  if (ui_.IsBusy()) return;
  const LoggerOptions options = CurrentLoggerOptions();
  RunCommand([&] { ConvertWaypointImage(tool_, session_, ui_, options, std::nullopt); });
}

void MainWindow::BitBtn_TRK_CONVERTClick() {
  if (ui_.IsBusy()) return;
  const LoggerOptions options = CurrentLoggerOptions();
  RunCommand([&] { ConvertTrackImage(tool_, session_, ui_, options, std::nullopt); });
}

void MainWindow::BitBtnSBNClick() {
  if (ui_.IsBusy()) return;
  const LoggerOptions options = CurrentLoggerOptions();
  RunCommand([&] { ConvertCardLogOrNmea(tool_, session_, ui_, options, std::nullopt); });
}

void MainWindow::Memo2Click() {
  // A box or a viewer in the middle of a command would hold up its waits.
  if (ui_.IsBusy()) return;
  // Lines of the log are paragraphs; a selection across several gives them back as line breaks.
  const QString selected = c_.Memo2->textCursor().selectedText().replace(QChar::ParagraphSeparator, '\n');
  ViewLoggedFile(ui_, selected.toStdString());
}

void MainWindow::BitBtn_AboutClick() {
  if (ui_.IsBusy()) return;
  // After the box has been closed: the prefix field doubles as the service staff's key.
  const bool service = AboutCommand(tool_, session_, ui_, c_.MaskEditFilePrefix->text().toStdString());
  // The two service buttons are shown only when AboutCommand returns true and hidden again
  // otherwise.
  c_.Button_OZIWPT2BIX->setVisible(service);
  c_.Button_UploadBIX->setVisible(service);
}

void MainWindow::EndLeftoverTool() {
  // The caller ignores the code: no leftover is the usual case.
  KillProcessByName(std::string(kToolName), {"roamsync-gui", "roamsync"});
}

// Runs the handler at once and synchronously, so lambdas may capture locals by reference: none
// outlives this call. A close asked for while the handler ran (closeEvent sets close_pending_) is
// carried out afterwards, provided the helper no longer reports a command as busy.
template <typename Handler>
void MainWindow::RunCommand(Handler&& handler) {
  handler();
  if (close_pending_ && !ui_.IsBusy()) {
    close_pending_ = false;
    close();
  }
}

void MainWindow::ButtonConnectClick() {
  if (ui_.IsBusy()) return;
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  RunCommand([this] { ConnectButtonClick(session_, ui_, connected_toggle_); });
}

void MainWindow::BitBtnReadClick() {
  if (ui_.IsBusy()) return;
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  DownloadOptions options;
  options.waypoints = c_.CheckBoxWPT->isChecked();
  // A ticked route box counts only while enabled, because a format without routes disables it but
  // leaves its tick.
  options.routes = c_.CheckBoxRTE->isChecked() && c_.CheckBoxRTE->isEnabled();
  options.track = c_.CheckBoxTRK->isChecked();
  options.format = ChosenFormat();
  // Without the ticked prefix box, options.prefix keeps its default value.
  if (c_.CheckBoxFilePrefix->isChecked()) options.prefix = c_.MaskEditFilePrefix->text().toStdString();
  options.auto_sequence = c_.CheckBoxAutoSequence->isChecked();
  options.outputs = ChosenOutputs();
  options.output_folder = output_folder_.toStdString();
  RunCommand([&] { ReadCommand(session_, ui_, options, counter_); });
}

TextFormat MainWindow::ChosenFormat() const {
  // Radio buttons: the last checked choice in FormatChoices wins; with none checked the result is
  // kOzi.
  TextFormat chosen = TextFormat::kOzi;
  for (const auto& [choice, format] : c_.FormatChoices) {
    if (choice->isChecked()) chosen = format;
  }
  return chosen;
}

void MainWindow::RunWrite(bool waypoints, bool routes, bool track, bool check_first) {
  if (ui_.IsBusy()) return;
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  WriteChoices choices;
  choices.waypoints = waypoints;
  choices.routes = routes;
  choices.track = track;
  choices.format = ChosenFormat();
  choices.folder = output_folder_.toStdString();
  choices.route_points = RoutePoints::kAsk;
  choices.check_first = check_first;
  // The local time is taken when the lambda runs and handed to WriteCommand.
  RunCommand([&] { WriteCommand(session_, ui_, choices, CurrentLocalTime()); });
}

void MainWindow::BitBtnWriteClick() {
  // Routes only in a format that has them: the box is disabled, not unticked, for Waypoint+.
  RunWrite(c_.CheckBoxWPT->isChecked(), c_.CheckBoxRTE->isChecked() && c_.CheckBoxRTE->isEnabled(),
           c_.CheckBoxTRK->isChecked(), c_.CheckBoxCheckFirst->isChecked());
}

// The window keeps no link open between commands, so each one-kind upload makes its own
// connection: the Write command with only that kind.
void MainWindow::ButtonUploadWaypointClick() { RunWrite(true, false, false, false); }
void MainWindow::ButtonUploadRouteClick() { RunWrite(false, true, false, false); }
void MainWindow::ButtonUploadTrackClick() { RunWrite(false, false, true, false); }

void MainWindow::BitBtnDelClick() {
  if (ui_.IsBusy()) return;
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  DeleteChoices choices;
  // Routes are deleted when ticked even in a format without them: the receiver's routes hold
  // its waypoints, and the format says nothing about what is on the receiver.
  choices.routes = c_.CheckBoxRTE->isChecked();
  choices.waypoints = c_.CheckBoxWPT->isChecked();
  choices.track = c_.CheckBoxTRK->isChecked();
  RunCommand([&] { DeleteCommand(session_, ui_, choices); });
}

void MainWindow::ButtonOziWpt2BixClick() {
  if (ui_.IsBusy()) return;
  FileDialogRequest open;
  open.default_extension = "wpt";
  open.file_name = "*.wpt";
  open.filter = "Oziexplorer waypoint files (*.wpt)|*.wpt";
  // Each step ends the conversion quietly when its dialog is cancelled or no image comes back; the
  // output name is logged only when SaveOutputFile reports kSaved.
  const auto input = ui_.OpenFileDialog(open);
  if (!input) return;
  const auto image = ScrambledWaypointImage(ui_, *input, CurrentLocalTime());
  if (!image) return;
  FileDialogRequest save;
  save.initial_folder = output_folder_.toStdString();
  const auto output = ui_.SaveFileDialog(save);
  if (!output) return;
  if (SaveOutputFile(ui_, *output, *image, {false, true}) == SaveOutcome::kSaved) ui_.LogMessage(*output);
}

std::optional<std::uint32_t> MainWindow::FieldNumber(QLineEdit* field, const char* name) {
  const std::string text = field->text().trimmed().toStdString();
  const auto value = ParseMemoryNumber(text);
  // On failure the message names the field and the trimmed text, and the caller gets nullopt.
  if (!value) ui_.ShowMessage(BadNumberMessage(name, text), "", MessageButtons::kOk);
  return value;
}

void MainWindow::MemoryReadClick() {
  if (ui_.IsBusy()) return;
  const auto address = FieldNumber(c_.EditAddr, "EditAddr");
  // The length is parsed only after the address parsed, so a bad address gives one message, not
  // two; a length therefore implies an address, which is why only the length is checked.
  const auto length = address ? FieldNumber(c_.EditLen, "EditLen") : std::nullopt;
  if (!length) return;
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  RunCommand([&] { MemoryReadCommand(session_, ui_, *address, *length, output_folder_.toStdString()); });
}

void MainWindow::MemoryCheckClick() {
  if (ui_.IsBusy()) return;
  const auto address = FieldNumber(c_.EditAddr, "EditAddr");
  const auto length = address ? FieldNumber(c_.EditLen, "EditLen") : std::nullopt;
  if (!length) return;
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  RunCommand([&] { MemoryCheckCommand(session_, ui_, *address, *length, nullptr); });
}

void MainWindow::MemoryProgramClick() {
  if (ui_.IsBusy()) return;
  const auto address = FieldNumber(c_.EditAddr, "EditAddr");
  // Programming needs only the address field; the length field is never read here.
  if (!address) return;
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  RunCommand([&] { MemoryProgramCommand(session_, ui_, *address, output_folder_.toStdString()); });
}

void MainWindow::UploadBixClick() {
  if (ui_.IsBusy()) return;
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  RunCommand([&] { UploadBixCommand(session_, ui_, output_folder_.toStdString()); });
}

void MainWindow::InternalBootClick() {
  if (ui_.IsBusy()) return;
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  RunCommand([&] { InternalBootCommand(session_, ui_); });
}

void MainWindow::ButtonBackupClick() {
  if (ui_.IsBusy()) return;
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  RunCommand([&] { BackupCommand(session_, ui_, output_folder_.toStdString()); });
}

void MainWindow::ButtonUploadConfigClick() {
  if (ui_.IsBusy()) return;
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  RunCommand([&] { RestoreCommand(session_, ui_, output_folder_.toStdString(), connected_toggle_); });
}

void MainWindow::BrowseOutputFolder() {
  if (ui_.IsBusy()) return;
  const auto chosen = ui_.FolderDialog(output_folder_.toStdString());
  // A cancelled or empty choice leaves the folder unchanged.
  if (chosen && !chosen->empty()) SetOutputFolder(QString::fromStdString(*chosen));
}

void MainWindow::BitBtnExitClick() {
  if (ui_.IsBusy()) return;
  // Settings are saved before connecting, so they are kept even if the connection fails.
  SaveSettings();
  session_.port_text = c_.ComboBoxPort->currentText().toStdString();
  // The quit command is sent only when the connection succeeds; the window closes either way.
  if (Connect(session_, ui_, false)) {
    SendCommand(*session_.link, MID_QUIT);
    Disconnect(session_, ui_);
  }
  // close() goes through closeEvent, which saves the settings again because closed_ is not yet
  // set.
  close();
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (ui_.IsBusy()) {
    // The running command owns the link: pulling it away now would leave the command talking
    // to nothing. The window closes as soon as the command is done.
    if (!close_pending_) ui_.LogMessage("The window closes when the running command has finished.");
    close_pending_ = true;
    // Ignoring the event keeps the window open; RunCommand calls close() again once the command is
    // done.
    event->ignore();
    return;
  }
  // closed_ makes saving and the quit command happen only on the first accepted close, even if
  // closeEvent runs again.
  if (!closed_) {
    // Saved again here, as when the window is closed from its title bar.
    closed_ = true;
    SaveSettings();
    if (session_.link) {
      SendCommand(*session_.link, MID_QUIT);
      Disconnect(session_, ui_);
    }
  }
  // The service panel is closed together with the window.
  c_.PanelDebug->close();
  event->accept();
}

}  // namespace roamsync
