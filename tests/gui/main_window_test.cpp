// The real window, offscreen, against the simulated receiver.
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "app/application.h"
#include "app/main_window.h"
#include "tools/about.h"
#include "gui/event_loop_gaps.h"
#include "navdata/upload_check.h"
#include "navdata/upload_files.h"
#include "support/sim_process.h"
#include "ui/caption_registry.h"
#include "ui/ui_text.h"

using namespace roamsync;
using testing::EventLoopGaps;
using testing::SimProcess;
using testing::TempFolder;

// Each private slot below runs as its own test case, and most build a fresh Fixture. The window is
// driven only through simulated clicks, keys and drags. The window's hooks for message boxes, file
// dialogs and the desktop viewer are replaced, so every prompt is answered at once and recorded
// for the assertions.
class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // A fresh window with its own configuration, home and port-map folders.
  struct Fixture {
    // config receives the settings file, home stands in for HOME and is the default output folder,
    // ports is the port-map folder where a SimProcess or a symlink shows up as a COM port, and out
    // is where downloads and chosen files go.
    TempFolder config, home, ports, out;
    // Declared before boxes and viewed, so it is destroyed after them. Open is the only place it
    // is created; calling Open twice replaces the earlier window.
    std::unique_ptr<MainWindow> window;
    // Assertions compare the whole vector or its back, so cases clear it before each click they
    // check.
    std::vector<QString> boxes;  // every message box text, in order
    // Both variables and the settings path must be set before Open builds a window. Otherwise the
    // window would read and write the real user configuration and home folder.
    Fixture() {
      qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path()));
      qputenv("HOME", QByteArray::fromStdString(home.path()));
      // QSettings reads XDG_CONFIG_HOME once per process; each test gets its own folder.
      QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config.path()));
    }
    // Undoes the variable OpenWithTool sets, so the next test's tool runs cannot find COM ports in
    // a folder that is already deleted.
    ~Fixture() { qunsetenv("ROAMSYNC_PORTS"); }
    // The hooks are installed before show(), so a box raised while the window first appears is
    // still recorded; StartsWithDefaultsAndSavesWithoutAPort relies on this. Every box is answered
    // Ok, including yes/no questions, unless a test swaps the hook, as
    // CheckFirstSaysWhatWouldBeSentAndAsks does.
    MainWindow& Open() {
      window = std::make_unique<MainWindow>(PortMap{ports.path(), ""});
      window->ui().message_hook = [this](const QString& text, const QString&, MessageButtons) {
        boxes.push_back(text);
        return MessageAnswer::kOk;
      };
      // Records the path instead of opening a viewer, so tests can check which file would have
      // been shown.
      window->ui().viewer_hook = [this](const std::string& path) { viewed.push_back(path); };
      window->show();
      return *window;
    }
    // The file the window's settings land in. Tests open it with QSettings in IniFormat, both to
    // seed values before Open and to read what close() saved.
    QString ConfigFile() const { return QString::fromStdString(config.path()) + "/ROAMSYNC/ROAMSYNC.conf"; }
    // The window set to read from COM5 into out, without the converted copies.
    MainWindow& OpenForRead() {
      MainWindow& w = Open();
      auto& c = w.controls();
      w.ui().dialog_hook = [this]() -> std::optional<std::string> {
        ++dialogs;
        return out.path();
      };
      QTest::mouseClick(c.BitBtn_Browse, Qt::LeftButton);
      c.ComboBoxPort->setEditText("COM5");
      c.CheckBox_GPX->setChecked(false);
      c.CheckBox_KML->setChecked(false);
      return w;
    }
    // Incremented only by hooks that count (OpenForRead, OpenForWrite and the Misc test); other
    // hooks leave it alone. Tests reset it between cases.
    int dialogs = 0;
    std::vector<std::string> viewed;  // every file handed to the desktop's viewer, in order
    // The window on COM5 with the companion tool of this build, which finds COM5 in ports and
    // leaves its output file in home.
    MainWindow& OpenWithTool() {
      MainWindow& w = Open();
      w.tool().tool = ROAMSYNC_RSX_PATH;
      w.tool().startup_directory = home.path();
      qputenv("ROAMSYNC_PORTS", QByteArray::fromStdString(ports.path()));
      w.controls().ComboBoxPort->setEditText("COM5");
      return w;
    }
    // The names of every file the reads left, in their dated folders.
    std::vector<std::string> Files() const {
      std::vector<std::string> names;
      for (const auto& folder : std::filesystem::directory_iterator(out.path())) {
        for (const auto& file : std::filesystem::directory_iterator(folder)) names.push_back(file.path().filename());
      }
      return names;
    }
  };

  // QString::count counts possibly overlapping, case-sensitive matches. The result is narrowed
  // from qsizetype to int for QCOMPARE against small literals.
  static int Count(const QString& text, const QString& what) { return static_cast<int>(text.count(what)); }

  // An OziExplorer waypoint file of count waypoints W01, W02, ... in folder.
  static std::string WaypointFile(const std::string& folder, int count) {
    const std::string path = folder + "/upload.wpt";
    std::ofstream file(path, std::ios::binary);
    file << "OziExplorer Waypoint File Version 1.0\r\nWGS 84\r\nReserved 2\r\nReserved 3\r\n";
    for (int i = 1; i <= count; ++i) {
      file << "  " << i << ",W" << (i < 10 ? "0" : "") << i << "," << 22.0 + i / 100.0 << ",120.5,0,1,1,0,0,65535,, 0, 0,0,-777,6,0,17,0,10.0,2,,, \r\n";
    }
    return path;
  }
  // The window set to the simulator on COM5, every file dialog answered with file.
  static MainWindow& OpenForWrite(Fixture& f, const std::string& file) {
    MainWindow& w = f.Open();
    w.controls().ComboBoxPort->setEditText("COM5");
    w.ui().dialog_hook = [&f, file]() -> std::optional<std::string> {
      ++f.dialogs;
      return file;
    };
    return w;
  }
  // Splits on '\n' only; the log stores "\r\n" as "\n" (see ProgressServices). A trailing newline
  // yields an empty last element.
  static QStringList LogLines(MainWindow& w) { return w.controls().Memo2->toPlainText().split('\n'); }
  // Whether the log holds these lines in this order (others may come between).
  static bool LogHasInOrder(MainWindow& w, const QStringList& wanted) {
    qsizetype at = 0;
    for (const QString& line : LogLines(w)) {
      if (at < wanted.size() && line == wanted[at]) ++at;
    }
    return at == wanted.size();
  }
  // Text that is not a number reads as 0, so an empty count field compares as zero.
  static int Shown(QLineEdit* count) { return count->text().toInt(); }
  // The start text is escaped, so "rsx -V" is matched literally and anchored at the line start.
  // Tests count logged tool invocations this way.
  static int LinesStartingWith(MainWindow& w, const QString& start) {
    return static_cast<int>(LogLines(w).filter(QRegularExpression("^" + QRegularExpression::escape(start))).size());
  }
  // Selects text in the log as a person does, pressing at its first character and letting go
  // after its last.
  static void DragAcross(MainWindow& w, const QString& text) {
    QPlainTextEdit* memo = w.controls().Memo2;
    const QTextCursor found = memo->document()->find(text);
    QVERIFY2(!found.isNull(), qPrintable(text));
    // Two collapsed cursors at the match's ends. Their on-screen rectangles give the press and
    // release points.
    QTextCursor start(memo->document()), end(memo->document());
    start.setPosition(found.selectionStart());
    end.setPosition(found.selectionEnd());
    // Scrolling the match into view first ensures both points lie inside the viewport, where the
    // mouse events are delivered.
    memo->setTextCursor(start);
    memo->ensureCursorVisible();
    const QPoint from = memo->cursorRect(start).center(), to = memo->cursorRect(end).center();
    QTest::mousePress(memo->viewport(), Qt::LeftButton, {}, from);
    QTest::mouseMove(memo->viewport(), to);
    QTest::mouseRelease(memo->viewport(), Qt::LeftButton, {}, to);
    QCoreApplication::processEvents();  // the window takes the click once the log has had it
  }

 private slots:
  // The original application name is saved and put back at the end, so later tests see the name
  // they started with.
  void CaptionIsTheWindowsOwn() {
    // Qt appends a display name set on the application to every caption; the program sets only
    // its name, so the display name follows it and nothing is appended.
    const QString name = QApplication::applicationName();
    ConfigureApplication();
    QCOMPARE(QApplication::applicationName(), QString("ROAMSYNCII"));
    // A fresh name showing up as the display name proves no display name was ever set, so Qt has
    // nothing extra to add to captions.
    QApplication::setApplicationName("probe");
    QCOMPARE(QApplication::applicationDisplayName(), QString("probe"));
    QApplication::setApplicationName(name);
  }

  void StartsWithDefaultsAndSavesWithoutAPort() {
    Fixture f;
    MainWindow& w = f.Open();
    QCOMPARE(w.windowTitle(), QString("ROAMSYNC II"));
    QCOMPARE(w.controls().PageControl1->currentWidget(), w.controls().WRT_Data);
    QCOMPARE(w.controls().EditFileDirectory->text(), QString::fromStdString(f.home.path()) + "/");
    QVERIFY(!w.controls().EditFileDirectory->isEnabled());
    // Nine boxes, all expected ticked on first start. The file-prefix box is the exception,
    // checked just after.
    for (auto* box : {w.controls().CheckBox_NMEA, w.controls().CheckBox_GPX, w.controls().CheckBox_KML,
                      w.controls().CheckBox_PLT, w.controls().CheckBox_WPT, w.controls().CheckBoxWPT,
                      w.controls().CheckBoxRTE, w.controls().CheckBoxTRK, w.controls().CheckBoxAutoSequence}) {
      QVERIFY2(box->isChecked(), qPrintable(box->objectName()));
    }
    QVERIFY(!w.controls().CheckBoxFilePrefix->isChecked());
    QCOMPARE(w.controls().MaskEditFilePrefix->text(), QString("GPSTrip_"));
    QVERIFY(!w.controls().RadioGroup_Format->isEnabled());
    const auto& formats = w.controls().FormatChoices;
    // Each FormatChoices entry is a pair whose first member is the radio button. Index 0 is the
    // default format.
    QCOMPARE(formats.size(), std::size_t{2});
    QCOMPARE(formats[0].first->text(), QString("Oziexplore/GPX/CSV/KLM"));
    QCOMPARE(formats[1].first->text(), QString("Waypoint+ (wp,tk)"));
    QVERIFY(formats[0].first->isChecked());
    // Switching to Waypoint+ and back checks that the route box follows the chosen format in both
    // directions.
    formats[1].first->setChecked(true);
    QVERIFY2(!w.controls().CheckBoxRTE->isEnabled(), "no routes in the Waypoint+ format");
    formats[0].first->setChecked(true);
    QVERIFY(w.controls().CheckBoxRTE->isEnabled());
    QVERIFY(!w.controls().PanelDebug->isVisible());
    QVERIFY2(f.boxes.empty(), "the first port list is built silently");
    // The window opens at its minimum size; the expected value is taken from the window itself
    // rather than hard-coded.
    QCOMPARE(w.size(), w.minimumSize());  // not resizable
    // Closing is what writes the settings file. Without a chosen port no COM key is written, and
    // the five output flags are saved as the string "1".
    w.close();
    QSettings saved(f.ConfigFile(), QSettings::IniFormat);
    QCOMPARE(saved.value("PATH").toString(), QString::fromStdString(f.home.path()) + "/");
    for (const char* flag : {"NMEA_CF", "GPX_CF", "KML_CF", "PLT_CF", "WPT_CF"}) QCOMPARE(saved.value(flag).toString(), QString("1"));
    QVERIFY(!saved.contains("COM"));
  }

  void LoadsTheStoredConfiguration() {
    Fixture f;
    {
      QSettings stored(f.ConfigFile(), QSettings::IniFormat);
      stored.setValue("COM", "12");
      stored.setValue("GPX_CF", "0");
      // A value that is not a number is expected to fall back to the default ticked state rather
      // than to unticked.
      stored.setValue("KML_CF", "abc");
      stored.setValue("PATH", "/no/such/folder/");
    }
    MainWindow& w = f.Open();
    QCOMPARE(w.controls().ComboBoxPort->currentText(), QString("COM12"));  // even though no COM12 exists
    QVERIFY(!w.controls().CheckBox_GPX->isChecked());
    QVERIFY2(w.controls().CheckBox_KML->isChecked(), "not a number: the default 1");
    QCOMPARE(w.output_folder(), QString::fromStdString(f.home.path()) + "/");  // a missing folder falls back
    // The saved COM value is the stored "12", not "COM12", even though that port was never
    // present.
    w.close();
    QSettings saved(f.ConfigFile(), QSettings::IniFormat);
    QCOMPARE(saved.value("COM").toString(), QString("12"));
    QCOMPARE(saved.value("GPX_CF").toString(), QString("0"));
  }

  void ConnectFillsTheDeviceInfo() {
    Fixture f;
    // The simulator listens on COM5 with seed 1; the model, serial number, counts and gauge values
    // asserted below are what that seed yields.
    SimProcess sim(f.ports.path(), 5, {"--seed", "1"});
    QVERIFY(sim.ok());
    MainWindow& w = f.Open();
    auto& c = w.controls();
    c.ComboBoxPort->setEditText("COM5");
    QTest::mouseClick(c.Button_Connect, Qt::LeftButton);
    QCOMPARE(c.Edit_Model->text(), QString("Sprite PX48"));
    QCOMPARE(c.Edit_SerialNo->text(), QString("00012345"));
    QCOMPARE(c.Edit_Username->text(), QString("ROAMER"));
    QCOMPARE(c.Edit_Waypoint->text(), QString("42"));
    QCOMPARE(c.Edit_datalog->text(), QString("240"));
    QCOMPARE(c.CGauge_ROUTENUM->value(), 25);
    QCOMPARE(c.CGauge_TRACKNUM->value(), 36);
    QCOMPARE(c.Button_Connect->text(), QString("Disconnect"));
    QVERIFY(c.Memo2->toPlainText().contains("GPS device found"));
    // F1 changes only the language; the button keeps its connected meaning, and a second F1 brings
    // the English caption back.
    QTest::keyClick(&w, Qt::Key_F1);
    QCOMPARE(c.Button_Connect->text(), QString::fromUtf8("中斷連線"));  // still connected, in Chinese
    QTest::keyClick(&w, Qt::Key_F1);
    QCOMPARE(c.Button_Connect->text(), QString("Disconnect"));

    // SetBusy is called directly to imitate a running command without starting one. The unchanged
    // caption shows the click was ignored.
    w.ui().SetBusy(true);
    QTest::mouseClick(c.Button_Connect, Qt::LeftButton);
    QCOMPARE(c.Button_Connect->text(), QString("Disconnect"));  // a click while busy does nothing
    w.ui().SetBusy(false);
    QTest::mouseClick(c.Button_Connect, Qt::LeftButton);
    QCOMPARE(c.Button_Connect->text(), QString("Connect"));
  }

  void F1SwitchesLanguageAndBack() {
    Fixture f;
    MainWindow& w = f.Open();
    // Looks a registry entry's widget up by objectName and reads the caption in the way its kind
    // shows it: a tab's text, a group's title, a button's text without mnemonic marks, or a
    // label's text. "missing" and "no caption" make a failed comparison name the cause.
    auto caption = [&w](const CaptionEntry& entry) -> QString {
      QWidget* widget = w.findChild<QWidget*>(QString::fromUtf8(entry.control.data(), static_cast<int>(entry.control.size())));
      if (!widget) return "missing";
      if (const int tab = w.controls().PageControl1->indexOf(widget); tab >= 0) return w.controls().PageControl1->tabText(tab);
      if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
      // A mnemonic's mark is not shown: "&About" reads "About".
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text().remove('&');
      if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
      return "no caption";
    };
    // Two F1 presses make a round trip, so every registry entry must then match its English row.
    // Tooltips are checked to be empty in Chinese and back after the return.
    QTest::keyClick(&w, Qt::Key_F1);
    QCOMPARE(w.controls().BitBtnRead->text(), QString::fromUtf8("讀取"));
    QVERIFY2(w.controls().BitBtnRead->toolTip().isEmpty(), "hints only in English");
    QTest::keyClick(&w, Qt::Key_F1);
    for (const auto& entry : kMainWindowCaptions) {
      QCOMPARE(caption(entry), QString::fromUtf8(UiTextIn(entry.row, kLanguageEnglish).data()));
    }
    QCOMPARE(w.controls().BitBtnRead->toolTip(), QString("Read selected data to PC"));
    QCOMPARE(w.controls().BitBtn_About->text(), QString("&About"));  // Alt+A still works after the round trip
  }

  void PluggingAndUnpluggingAreAnnounced() {
    Fixture f;
    // --empty starts a simulator that is only expected to appear as a port here. With only COM3
    // present the list holds one entry.
    SimProcess first(f.ports.path(), 3, {"--empty"});
    QVERIFY(first.ok());
    MainWindow& w = f.Open();
    QCOMPARE(w.controls().ComboBoxPort->count(), 1);
    w.controls().ComboBoxPort->setEditText("COM3");
    {
      // Scoped so the second simulator is destroyed at the closing brace. That removes COM5 and
      // should produce the unplug announcement awaited after the block.
      SimProcess second(f.ports.path(), 5, {"--empty"});
      QVERIFY(second.ok());
      QTRY_COMPARE_WITH_TIMEOUT(f.boxes.size(), std::size_t{1}, 3000);
      QCOMPARE(f.boxes[0], QString("Device plugged in[COM  5].Please check COM port!"));
      QCOMPARE(w.controls().ComboBoxPort->currentText(), QString("COM3"));  // the typed text survives
    }
    QTRY_COMPARE_WITH_TIMEOUT(f.boxes.size(), std::size_t{2}, 3000);
    QCOMPARE(f.boxes[1], QString("Device unplugged[COM  5].Please check COM port!"));

    // A burst of changes is taken up by the timer, not change by change: three links made at
    // once cost one rebuild, or two when a timer tick happens to fall between them.
    QTest::qWait(2 * MainWindow::kTimerIntervalMs);
    const int before = w.rebuilds();
    // Symlinks to /dev/null in the port-map folder appear as ports. COM3 plus COM7 to COM9 makes
    // the expected count of 4, since COM5 is gone.
    for (const char* name : {"COM7", "COM8", "COM9"}) std::filesystem::create_symlink("/dev/null", f.ports.path() + "/" + name);
    QTRY_COMPARE_WITH_TIMEOUT(w.controls().ComboBoxPort->count(), 4, 3000);
    QTest::qWait(2 * MainWindow::kTimerIntervalMs);
    QVERIFY2(w.rebuilds() - before >= 1 && w.rebuilds() - before <= 2, qPrintable(QString::number(w.rebuilds() - before)));
  }

  void ReadDownloadsIntoTheOutputFolder() {
    Fixture f;
    SimProcess sim(f.ports.path(), 5, {"--seed", "1"});
    QVERIFY(sim.ok());
    MainWindow& w = f.Open();
    auto& c = w.controls();
    // The hook returns out without counting dialogs. Browse must run before Read so the downloads
    // land in out and not in home.
    w.ui().dialog_hook = [&f]() -> std::optional<std::string> { return f.out.path(); };
    QTest::mouseClick(c.BitBtn_Browse, Qt::LeftButton);
    QCOMPARE(w.output_folder(), QString::fromStdString(f.out.path()) + "/");
    c.ComboBoxPort->setEditText("COM5");
    c.CheckBox_GPX->setChecked(false);
    c.CheckBox_KML->setChecked(false);
    QTest::mouseClick(c.BitBtnRead, Qt::LeftButton);
    // 40 and 5 are the entry counts the window builds from the seed-1 simulator's data.
    QCOMPARE(c.ComboBox2->count(), 40);
    QCOMPARE(c.ComboBox1->count(), 5);
    QVERIFY(c.Memo2->toPlainText().contains("Track  File   Closed "));
    // Counts files one level down, inside the dated folders the Read creates.
    std::size_t files = 0;
    for (const auto& folder : std::filesystem::directory_iterator(f.out.path())) {
      for ([[maybe_unused]] const auto& file : std::filesystem::directory_iterator(folder)) ++files;
    }
    QCOMPARE(files, std::size_t{4});  // WPT, RTE, PLT and NMEA
  }

  void ProgressServices() {
    Fixture f;
    MainWindow& w = f.Open();
    auto& c = w.controls();
    // With a size of 200, reporting 50 puts the bar at 50 and the gauge at 25% (50/200).
    w.ui().BeginProgress(200);
    w.ui().ReportProgress(50);
    QCOMPARE(c.ProgressBar1->value(), 50);
    QCOMPARE(c.CGauge1->text(), QString("25%"));
    // A negative report moves the bar by its magnitude, 50 + 30 = 80, and leaves the gauge's value
    // at the 50 last reported.
    w.ui().ReportProgress(-30);
    QCOMPARE(c.ProgressBar1->value(), 80);  // a negative value advances the bar by its size
    QCOMPARE(c.CGauge1->value(), 50);       // and leaves the gauge alone
    // The "\r\n" inside the message comes out as "\n" in the log text.
    w.ui().LogMessage("Roamsync connection failed!\r\n Device not in Roamsync mode");
    QVERIFY(c.Memo2->toPlainText().endsWith("Roamsync connection failed!\n Device not in Roamsync mode"));
    w.ui().SetBusy(true);
    QVERIFY(w.ui().IsBusy());
    // Busy pushes a wait cursor; clearing busy leaves no override cursor at all, not merely a
    // different one.
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    w.ui().SetBusy(false);
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void CloseDuringAReadWaitsForItsEnd() {
    Fixture f;
    // --baud-pacing slows the simulator's replies, so the Read lasts long enough for the timer to
    // fire in the middle of it.
    SimProcess sim(f.ports.path(), 5, {"--seed", "1", "--baud-pacing"});
    QVERIFY(sim.ok());
    MainWindow& w = f.Open();
    auto& c = w.controls();
    w.ui().dialog_hook = [&f]() -> std::optional<std::string> { return f.out.path(); };
    QTest::mouseClick(c.BitBtn_Browse, Qt::LeftButton);
    c.ComboBoxPort->setEditText("COM5");
    c.CheckBox_GPX->setChecked(false);
    c.CheckBox_KML->setChecked(false);
    // The close comes 1.5 s into the Read, while the waypoints are on the wire.
    bool busy_at_close = false;
    // The mouse click below returns only when the Read ends. The timer fires inside that click
    // because the Read keeps the event loop running. busy_at_close proves the close landed while
    // the Read was still active.
    QTimer::singleShot(1500, &w, [&w, &busy_at_close] {
      busy_at_close = w.ui().IsBusy();
      w.close();
    });
    QTest::mouseClick(c.BitBtnRead, Qt::LeftButton);
    QVERIFY2(busy_at_close, "the close came while the Read was running");
    // The window only hides after the Read finishes. The log and file checks that follow show the
    // Read still ran to its end with all four files.
    QVERIFY2(!w.isVisible(), "the window closed once the Read was done");
    QVERIFY(c.Memo2->toPlainText().contains("The window closes when the running command has finished."));
    QVERIFY(c.Memo2->toPlainText().contains("Track  File   Closed "));
    std::size_t files = 0;
    for (const auto& folder : std::filesystem::directory_iterator(f.out.path())) {
      for ([[maybe_unused]] const auto& file : std::filesystem::directory_iterator(folder)) ++files;
    }
    QCOMPARE(files, std::size_t{4});  // WPT, RTE, PLT and NMEA, complete
  }

  void ReadKeepsTheWindowAliveAndTurnsSecondClicksAway() {
    Fixture f;
    SimProcess sim(f.ports.path(), 5, {"--seed", "1", "--baud-pacing"});
    QVERIFY(sim.ok());
    MainWindow& w = f.OpenForRead();
    auto& c = w.controls();
    bool busy_then = false;
    // While the Read runs, every command button is pressed again.
    QTimer::singleShot(1500, &w, [&] {
      busy_then = w.ui().IsBusy();
      QTest::mouseClick(c.BitBtnRead, Qt::LeftButton);
      QTest::mouseClick(c.Button_Connect, Qt::LeftButton);
      QTest::mouseClick(c.BitBtn_Browse, Qt::LeftButton);
    });
    // Measures the longest stretch without event-loop service across the whole Read; the limit is
    // 100 ms.
    EventLoopGaps gaps;
    QTest::mouseClick(c.BitBtnRead, Qt::LeftButton);
    gaps.Stop();
    QVERIFY(busy_then);
    // The window went on painting and reacting through every reply, pause and file.
    QVERIFY2(gaps.Longest() < 100, qPrintable(QString("longest gap %1 ms").arg(gaps.Longest())));
    const QString log = c.Memo2->toPlainText();
    QCOMPARE(Count(log, "Read Waypoint..."), 1);
    QCOMPARE(f.dialogs, 1);
    QCOMPARE(c.Button_Connect->text(), QString("Connect"));
    QVERIFY(log.contains("Track  File   Closed "));
    QCOMPARE(f.Files().size(), std::size_t{4});
  }

  void CancelStopsTheReadAtItsNextStep() {
    Fixture f;
    SimProcess sim(f.ports.path(), 5, {"--seed", "1", "--baud-pacing"});
    QVERIFY(sim.ok());
    MainWindow& w = f.OpenForRead();
    auto& c = w.controls();
    // Two passes over the same window: Esc first, then the Cancel button. Each must stop a Read
    // midway.
    for (const bool by_button : {false, true}) {
      c.Memo2->clear();
      // 3 s into the track, while its steps are on the wire: Esc, or the Cancel button.
      QElapsedTimer since_cancel;
      QTimer watch;
      QElapsedTimer in_track;
      watch.setInterval(50);
      // Polls every 50 ms. in_track starts when the track step shows in the log, and 3 s later one
      // cancel is sent. since_cancel doubles as the flag that stops a second one.
      QObject::connect(&watch, &QTimer::timeout, &w, [&] {
        if (!in_track.isValid() && c.Memo2->toPlainText().contains("Write Track")) in_track.start();
        if (!in_track.isValid() || in_track.elapsed() < 3000 || since_cancel.isValid()) return;
        QVERIFY(c.ButtonCancel->isVisible());
        since_cancel.start();
        if (by_button) {
          QTest::mouseClick(c.ButtonCancel, Qt::LeftButton);
        } else {
          QTest::keyClick(&w, Qt::Key_Escape);
        }
      });
      watch.start();
      QTest::mouseClick(c.BitBtnRead, Qt::LeftButton);
      watch.stop();
      QVERIFY(since_cancel.isValid());
      // One track step is 1.4 s on the wire, and closing the link takes 0.5 s.
      QVERIFY2(since_cancel.elapsed() < 2500, qPrintable(QString("%1 ms").arg(since_cancel.elapsed())));
      const QString log = c.Memo2->toPlainText();
      QVERIFY2(log.contains(" Failed (cancelled)"), qPrintable(log));
      QVERIFY(!log.contains("Track verified"));
      QVERIFY(w.session().link == nullptr);
      QVERIFY(!w.ui().IsBusy());
      QVERIFY(!c.ButtonCancel->isVisible());
      // A cancelled Read must leave no PLT file anywhere under out.
      for (const auto& name : f.Files()) QVERIFY2(!name.ends_with(".PLT"), name.c_str());
    }
    // The receiver is in a sound state: the next Read runs to its end.
    c.Memo2->clear();
    QTest::mouseClick(c.BitBtnRead, Qt::LeftButton);
    QVERIFY2(c.Memo2->toPlainText().contains("Track  File   Closed "), qPrintable(c.Memo2->toPlainText()));
    QVERIFY(!c.Memo2->toPlainText().contains("cancelled"));
    int tracks = 0;
    for (const auto& name : f.Files()) tracks += name.ends_with(".PLT") ? 1 : 0;
    QCOMPARE(tracks, 1);
  }

  void MemoryFieldsSayWhatIsWrongWithThem() {
    Fixture f;
    MainWindow& w = f.Open();
    auto& c = w.controls();
    QCOMPARE(c.EditAddr->text(), QString("0x400e0000"));
    QCOMPARE(c.EditLen->text(), QString("0x00010000"));
    // "0x40zz" is not a valid number, so the memory read must refuse with one box naming the field
    // and its text, and must not go busy.
    c.EditAddr->setText("0x40zz");
    QTest::mouseClick(c.ButRDNAVDATA, Qt::LeftButton);
    QCOMPARE(f.boxes.size(), std::size_t{1});
    QVERIFY2(f.boxes[0].contains("EditAddr \"0x40zz\" is not a number"), qPrintable(f.boxes[0]));
    QVERIFY(!w.ui().IsBusy());
    c.MemoBin->setPlainText("notes");
    // A double click in the binary memo clears its text.
    QTest::mouseDClick(c.MemoBin->viewport(), Qt::LeftButton);
    QVERIFY(c.MemoBin->toPlainText().isEmpty());
    QVERIFY(!c.Button_UploadBIX->isVisibleTo(c.PanelDebug));
  }

  void TheLoggerPageRunsTheCompanionTool() {
    Fixture f;
    // --log-records 50 makes the simulator report the log count shown after connecting.
    SimProcess sim(f.ports.path(), 5, {"--seed", "1", "--log-records", "50"});
    QVERIFY(sim.ok());
    MainWindow& w = f.Open();
    auto& c = w.controls();
    w.tool().tool = ROAMSYNC_RSX_PATH;
    w.tool().startup_directory = f.home.path();
    qputenv("ROAMSYNC_PORTS", QByteArray::fromStdString(f.ports.path()));  // where the tool finds COM5
    w.ui().dialog_hook = [&f]() -> std::optional<std::string> { return f.out.path(); };
    QTest::mouseClick(c.BitBtn_Browse, Qt::LeftButton);
    c.ComboBoxPort->setEditText("COM5");
    // No device information yet: no log count, no tool run.
    QTest::mouseClick(c.BitBtn_Read_datalogger, Qt::LeftButton);
    QCOMPARE(LogLines(w).back(), QString(" Failed "));
    QVERIFY(!c.Memo2->toPlainText().contains("rsx "));
    // No output chosen: the conversion says where to choose one.
    for (QCheckBox* box : {c.CheckBox_NMEA, c.CheckBox_GPX, c.CheckBox_KML, c.CheckBox_PLT, c.CheckBox_WPT}) {
      box->setChecked(false);
    }
    QTest::mouseClick(c.BitBtn4, Qt::LeftButton);
    QVERIFY(!f.boxes.empty());
    QVERIFY(f.boxes.back().startsWith("No output file types selected error!"));
    // With the count shown, the download: header, body, joined, converted into the PLT asked for.
    c.CheckBox_PLT->setChecked(true);
    // Connect then disconnect: the second click only drops the connection, and the count shown
    // stays for the download.
    QTest::mouseClick(c.Button_Connect, Qt::LeftButton);
    QCOMPARE(c.Edit_datalog->text(), QString("50"));
    QTest::mouseClick(c.Button_Connect, Qt::LeftButton);
    QTest::mouseClick(c.BitBtn_Read_datalogger, Qt::LeftButton);
    QVERIFY2(LogHasInOrder(w, {"Read Log Data", " Succeeded ", " File   Create"}), qPrintable(c.Memo2->toPlainText()));
    std::vector<std::string> suffixes;
    // The download writes straight into out, not a dated folder. Only the .sbp file and the .plt
    // that was asked for are present.
    for (const auto& e : std::filesystem::directory_iterator(f.out.path())) suffixes.push_back(e.path().extension());
    std::sort(suffixes.begin(), suffixes.end());
    QCOMPARE(suffixes, (std::vector<std::string>{".plt", ".sbp"}));
    // The tool leaves this file in its startup directory, which OpenWithTool set to home.
    QVERIFY(std::filesystem::exists(f.home.path() + "/iRESCOM5"));
    QVERIFY(!w.ui().IsBusy());
    qunsetenv("ROAMSYNC_PORTS");
  }

  void SettingsAreReadIntoATaggedFileAndWrittenBack() {
    Fixture f;
    SimProcess sim(f.ports.path(), 5, {"--seed", "1"});
    QVERIFY(sim.ok());
    MainWindow& w = f.OpenWithTool();
    auto& c = w.controls();
    // The hook reads answer by reference, so each case below changes what the next dialog returns
    // without reinstalling the hook.
    std::optional<std::string> answer = f.out.path();
    w.ui().dialog_hook = [&answer] { return answer; };
    QTest::mouseClick(c.BitBtn_Browse, Qt::LeftButton);
    QTest::mouseClick(c.BitBtn_Read_settings, Qt::LeftButton);
    std::vector<std::string> made;
    // Exactly one entry in out: the settings file that Read Settings made.
    for (const auto& e : std::filesystem::directory_iterator(f.out.path())) made.push_back(e.path());
    QCOMPARE(made.size(), std::size_t{1});
    const std::string settings = made[0];
    QVERIFY2(settings.ends_with(".set") && std::filesystem::file_size(settings) > 0, settings.c_str());
    QVERIFY2(LogHasInOrder(w, {"Read Settings", " Succeeded ", QString::fromStdString(settings) + " Create"}),
             qPrintable(c.Memo2->toPlainText()));

    // The file chosen in the dialog goes back; a cancelled dialog runs nothing.
    struct Case {
      std::optional<std::string> chosen;
      QStringList log;
    } cases[] = {{settings, {"Write Settings", " Succeeded ", QString::fromStdString(settings)}},
                 {std::nullopt, {"Write Settings"}}};
    for (const auto& k : cases) {
      answer = k.chosen;
      c.Memo2->clear();
      QTest::mouseClick(c.BitBtn_Write_Settings, Qt::LeftButton);
      QVERIFY2(LogHasInOrder(w, k.log), qPrintable(c.Memo2->toPlainText()));
      QCOMPARE(LinesStartingWith(w, "rsx "), k.chosen ? 1 : 0);
    }
    QVERIFY(f.boxes.empty());
  }

  void UserNameIsWrittenTrimmedAndReadBackIntoBothFields() {
    Fixture f;
    SimProcess sim(f.ports.path(), 5, {"--seed", "1"});
    QVERIFY(sim.ok());
    MainWindow& w = f.OpenWithTool();
    auto& c = w.controls();
    // An empty field displays thirteen underscore placeholders, one per free place.
    QCOMPARE(c.MaskEdit_username->displayText(), QString(13, '_'));  // thirteen free places
    // What a person types, blanks and all, and the name the receiver then holds.
    struct Case {
      const char* typed;
      const char* held;
    } cases[] = {{"  TRAVEL 1  ", "TRAVEL 1"}, {"abcdefghij123", "abcdefghij123"}, {"   Z", "Z"}};
    for (const auto& k : cases) {
      c.Memo2->clear();
      c.MaskEdit_username->setText(k.typed);
      QCOMPARE(c.MaskEdit_username->text(), QString(k.typed));  // the blanks reach the command
      QTest::mouseClick(c.BitBtn_Write_username, Qt::LeftButton);
      QVERIFY2(LogHasInOrder(w, {"Username", " Succeeded "}), qPrintable(c.Memo2->toPlainText()));
      QCOMPARE(c.Edit_Username->text(), QString(k.held));
      // Both fields emptied, then filled from the receiver.
      c.MaskEdit_username->clear();
      c.Edit_Username->clear();
      QTest::mouseClick(c.BitBtn_Read_Username, Qt::LeftButton);
      QCOMPARE(c.MaskEdit_username->text(), QString(k.held));
      QCOMPARE(c.Edit_Username->text(), QString(k.held));
      QCOMPARE(LogLines(w).back(), QString(" Succeeded "));
    }
    QVERIFY(f.boxes.empty());
  }

  void AnInvalidUserNameIsRefusedWithoutRunningTheTool() {
    Fixture f;
    // No simulator is running, so any tool run would fail but still be logged. The zero "rsx "
    // lines later prove none was started.
    MainWindow& w = f.OpenWithTool();  // no receiver: a tool run would show in the log all the same
    auto& c = w.controls();
    c.Edit_Username->setText("ROAMER");
    // A hyphen, a non-ASCII letter and a dot must each produce exactly one "Invalid username" box.
    // The shown name stays "ROAMER".
    for (const char* typed : {"ROAM-ER", "Åsa", "x.y"}) {
      f.boxes.clear();
      c.MaskEdit_username->setText(QString::fromUtf8(typed));
      QTest::mouseClick(c.BitBtn_Write_username, Qt::LeftButton);
      QCOMPARE(f.boxes, std::vector<QString>{"Invalid username"});
    }
    QCOMPARE(LinesStartingWith(w, "rsx "), 0);
    QCOMPARE(c.Edit_Username->text(), QString("ROAMER"));
    // Typing stops at thirteen characters.
    c.MaskEdit_username->clear();
    // Typing starts at the mask's first place, and the mask stops taking keys after thirteen, so
    // "ABCDEFGHIJKLMNOP" keeps "ABCDEFGHIJKLM".
    c.MaskEdit_username->setCursorPosition(0);
    QTest::keyClicks(c.MaskEdit_username, "ABCDEFGHIJKLMNOP");
    QCOMPARE(c.MaskEdit_username->text(), QString("ABCDEFGHIJKLM"));
  }

  void SpeedsAreReadIntoAFileAndShownThenCleared() {
    Fixture f;
    SimProcess sim(f.ports.path(), 5, {"--seed", "1"});
    QVERIFY(sim.ok());
    MainWindow& w = f.OpenWithTool();
    auto& c = w.controls();
    w.ui().dialog_hook = [&f]() -> std::optional<std::string> { return f.out.path(); };
    QTest::mouseClick(c.BitBtn_Browse, Qt::LeftButton);
    QTest::mouseClick(c.BitBtn_Read_Max_Speeds, Qt::LeftButton);
    // Reading speeds hands the new file to the viewer hook once. The file must be in out, end in
    // _trp.spd and be non-empty.
    QCOMPARE(f.viewed.size(), std::size_t{1});
    const std::string speeds = f.viewed[0];
    QVERIFY2(speeds.starts_with(f.out.path() + "/") && speeds.ends_with("_trp.spd"), speeds.c_str());
    QVERIFY(std::filesystem::file_size(speeds) > 0);
    QCOMPARE(LogLines(w).back(), QString::fromStdString(speeds));  // the log names what was shown
    // The link is closed once the command ends.
    QVERIFY(w.session().link == nullptr);

    // Both histories cleared, one tool run each; a read then has nothing to keep or show.
    c.Memo2->clear();
    // Clearing runs the tool twice, once per history. Only the lines since the memo was cleared
    // are counted.
    QTest::mouseClick(c.BitBtn_Del_Max_speeds, Qt::LeftButton);
    QVERIFY2(LogHasInOrder(w, {"Clear Speed Sprite", " Succeeded "}), qPrintable(c.Memo2->toPlainText()));
    QCOMPARE(LinesStartingWith(w, "rsx "), 2);
    // The file is removed, so the next Read can be seen not to produce it again. That Read fails,
    // nothing new is viewed, and the file stays absent.
    std::filesystem::remove(speeds);
    QTest::mouseClick(c.BitBtn_Read_Max_Speeds, Qt::LeftButton);
    QCOMPARE(LogLines(w).back(), QString(" Failed "));
    QCOMPARE(f.viewed.size(), std::size_t{1});
    QVERIFY(!std::filesystem::exists(speeds));
  }

  void AboutAsksTheToolOnceAndTheAccessCodeShowsTheServiceCommands() {
    Fixture f;
    MainWindow& w = f.OpenWithTool();
    auto& c = w.controls();
    // The tool's own answer: its version is the line after the first.
    QProcess rsx;
    rsx.start(ROAMSYNC_RSX_PATH, {"-V"});
    QVERIFY(rsx.waitForFinished());
    const QString version = QString::fromUtf8(rsx.readAllStandardOutput()).section('\n', 1, 1).left(20);
    QVERIFY(!version.isEmpty());
    for (QPushButton* hidden : {c.Button_OZIWPT2BIX, c.Button_UploadBIX}) QVERIFY(!hidden->isVisibleTo(c.PanelDebug));
    struct Case {
      const char* prefix;
      bool shown;
    } cases[] = {{"ab61830427cd", true}, {"GPSTrip_", false}, {"61830427", true}, {"6183042_7", false}};
    for (const auto& k : cases) {
      f.boxes.clear();
      c.MaskEditFilePrefix->setText(k.prefix);
      QTest::mouseClick(c.BitBtn_About, Qt::LeftButton);
      const QString app = "ROAMSYNCII:" + QString::fromUtf8(kApplicationVersion.data(), kApplicationVersion.size());
      // No receiver has answered yet: its firmware reads 0000.
      QCOMPARE(f.boxes, std::vector<QString>{app + "\nRSX:" + version + "\nFW:0000"});
      QCOMPARE(c.Button_OZIWPT2BIX->isVisibleTo(c.PanelDebug), k.shown);
      QCOMPARE(c.Button_UploadBIX->isVisibleTo(c.PanelDebug), k.shown);
    }
    // Four About presses log only one "rsx -V" run, so the tool's answer is asked for once and
    // then kept.
    QCOMPARE(LinesStartingWith(w, "rsx -V"), 1);  // asked once, then kept
  }

  void MiscConvertsATrackImageAndTheLogOpensWhatItListed() {
    Fixture f;
    SimProcess sim(f.ports.path(), 5, {"--seed", "1"});
    QVERIFY(sim.ok());
    MainWindow& w = f.OpenWithTool();
    auto& c = w.controls();
    w.ui().dialog_hook = [&f]() -> std::optional<std::string> {
      ++f.dialogs;
      return std::nullopt;
    };
    // With no output chosen, each of the three asks for one before any dialog.
    QCheckBox* outputs[] = {c.CheckBox_NMEA, c.CheckBox_GPX, c.CheckBox_KML, c.CheckBox_PLT, c.CheckBox_WPT};
    for (QCheckBox* box : outputs) box->setChecked(false);
    for (QPushButton* convert : {c.BitBtn_WPT_CONVERT, c.BitBtn_TRK_CONVERT, c.BitBtnSBN}) {
      f.boxes.clear();
      QTest::mouseClick(convert, Qt::LeftButton);
      QCOMPARE(f.boxes.size(), std::size_t{1});
      QVERIFY2(f.boxes[0].startsWith("No output file types selected error!"), qPrintable(convert->objectName()));
    }
    QCOMPARE(f.dialogs, 0);

    // The receiver's track memory image, as the Misc page expects it: a raw track download.
    DownloadOptions raw;
    raw.waypoints = false;
    raw.routes = false;
    raw.format = TextFormat::kRaw;
    raw.outputs = {false, false, false, true, false};
    raw.output_folder = f.out.path() + "/";
    w.session().port_text = "COM5";
    SequenceCounter counter;
    QCOMPARE(ReadCommand(w.session(), w.ui(), raw, counter).result, DownloadResult::kDone);
    const std::string image = f.out.path() + "/r_TRK.bin";
    for (const auto& e : std::filesystem::recursive_directory_iterator(f.out.path())) {
      if (e.path().extension() == ".BTK") std::filesystem::copy_file(e.path(), image);
    }
    QVERIFY(std::filesystem::exists(image));
    c.CheckBox_PLT->setChecked(true);
    c.CheckBox_NMEA->setChecked(true);
    w.ui().dialog_hook = [&f, &image]() -> std::optional<std::string> {
      ++f.dialogs;
      return image;
    };
    c.Memo2->clear();
    // The conversion writes r_TRK.plt and r_TRK.nmea beside the image file, names both in the log,
    // and asks for the file once.
    QTest::mouseClick(c.BitBtn_TRK_CONVERT, Qt::LeftButton);
    const QString plt = QString::fromStdString(f.out.path() + "/r_TRK.plt");
    QVERIFY2(LogHasInOrder(w, {plt, QString::fromStdString(f.out.path() + "/r_TRK.nmea"), " File   Create"}),
             qPrintable(c.Memo2->toPlainText()));
    QCOMPARE(f.dialogs, 1);

    // Names selected in the log: one the conversion listed, and one that is not there.
    const QString gone = QString::fromStdString(f.out.path() + "/gone.plt");
    // Puts a path in the log that does not exist on disk, for the second selection case.
    w.ui().LogMessage(gone.toStdString());
    struct Case {
      QString selected;
      std::vector<std::string> viewed;
      std::vector<QString> boxes;
    } cases[] = {{plt, {plt.toStdString()}, {}}, {gone, {}, {"File does not exist![" + gone + "]"}}};
    for (const auto& k : cases) {
      f.viewed.clear();
      f.boxes.clear();
      DragAcross(w, k.selected);
      QCOMPARE(c.Memo2->textCursor().selectedText(), k.selected);
      QCOMPARE(f.viewed, k.viewed);
      QCOMPARE(f.boxes, k.boxes);
    }
    // A click that selects nothing opens nothing, and a double click leaves the log as it is.
    f.viewed.clear();
    f.boxes.clear();
    const QString log = c.Memo2->toPlainText();
    // Two pixels above the viewport's bottom edge: below the text, so the click selects nothing.
    const QPoint below(c.Memo2->viewport()->width() / 2, c.Memo2->viewport()->height() - 2);
    QTest::mouseClick(c.Memo2->viewport(), Qt::LeftButton, {}, below);
    QCoreApplication::processEvents();
    QVERIFY2(f.viewed.empty() && f.boxes.empty(), qPrintable(f.boxes.empty() ? QString("viewed") : f.boxes[0]));
    // A double click at the same spot must not change the log text.
    QTest::mouseDClick(c.Memo2->viewport(), Qt::LeftButton, {}, below);
    QCoreApplication::processEvents();
    QCOMPARE(c.Memo2->toPlainText(), log);
  }

  void BackupAndRestoreFromTheWindow() {
    Fixture f;
    SimProcess sim(f.ports.path(), 5, {"--seed", "1"});
    QVERIFY(sim.ok());
    MainWindow& w = f.Open();
    auto& c = w.controls();
    const std::string backup = f.out.path() + "/window.dat";
    w.ui().dialog_hook = [&backup]() -> std::optional<std::string> { return backup; };
    c.ComboBoxPort->setEditText("COM5");
    QTest::mouseClick(c.BitBtn_Backup, Qt::LeftButton);
    // 0x40000 is 262144 bytes, the size the restore later reports as verified.
    QCOMPARE(std::filesystem::file_size(backup), std::uintmax_t{0x40000});
    std::ifstream in(backup, std::ios::binary);
    std::uint32_t sum = 0;
    // A plain byte sum, shown in uppercase hex padded to at least four digits. For example, a sum
    // of 0xAB shows as "00AB"; rightJustified does not truncate, so a sum above 0xFFFF shows all
    // its digits.
    for (char b; in.get(b);) sum += static_cast<unsigned char>(b);
    QCOMPARE(c.LabelCheckSumRead->text(), QString::number(sum, 16).toUpper().rightJustified(4, '0'));
    QVERIFY(c.Memo2->toPlainText().contains(" Succeeded "));
    // The restore writes the backup just made, ends with the restart box, and leaves the window
    // disconnected and not busy.
    QTest::mouseClick(c.BitBtnRestore, Qt::LeftButton);
    QVERIFY2(c.Memo2->toPlainText().contains("Write verified: 262144 bytes"), qPrintable(c.Memo2->toPlainText()));
    QVERIFY(!f.boxes.empty());
    QCOMPARE(f.boxes.back(), QString("GPS Device is restarting"));
    QCOMPARE(c.LabelCheckSumWrite->text(), QString("0000"));
    QCOMPARE(c.Button_Connect->text(), QString("Connect"));
    QVERIFY(!w.ui().IsBusy());
  }

  void WriteSendsTheWaypointsOfAFile() {
    Fixture f;
    SimProcess sim(f.ports.path(), 5, {"--seed", "1"});
    QVERIFY(sim.ok());
    // Sixteen waypoints in the file, so every successful upload should raise the receiver's count
    // by 16.
    MainWindow& w = OpenForWrite(f, WaypointFile(f.out.path(), 16));
    auto& c = w.controls();
    QTest::mouseClick(c.Button_Connect, Qt::LeftButton);
    int held = Shown(c.Edit_Waypoint);
    QVERIFY(held > 0);
    // The Write button with only the waypoints ticked, and the panel's waypoint upload, which
    // takes no notice of the ticks.
    struct Case {
      const char* legend;
      QPushButton* button;
      bool routes_and_track_ticked;
    } cases[] = {{"Write, waypoints only", c.BitBtnWrite, false},
                 {"PC->device of the waypoint group", c.ButtonUploadWaypoint, true}};
    // Shows the service panel so its upload button can be clicked.
    w.ShowServicePanel();
    for (const auto& k : cases) {
      c.CheckBoxRTE->setChecked(k.routes_and_track_ticked);
      c.CheckBoxTRK->setChecked(k.routes_and_track_ticked);
      c.Memo2->clear();
      f.dialogs = 0;
      QTest::mouseClick(k.button, Qt::LeftButton);
      QVERIFY2(LogHasInOrder(w, {"Write Waypoint", " Succeeded ", "  "}), qPrintable(c.Memo2->toPlainText()));
      QCOMPARE(f.dialogs, 1);  // no route or track file was asked for
      QVERIFY2(!c.Memo2->toPlainText().contains("Write route") && !c.Memo2->toPlainText().contains("Write Track"), k.legend);
      QCOMPARE(Shown(c.Edit_Waypoint), held + 16);
      QVERIFY(w.session().link == nullptr);
      QVERIFY(!w.ui().IsBusy());
      // The expected count keeps rising, since each case adds to the waypoints already held.
      held += 16;
    }
  }

  void CheckFirstSaysWhatWouldBeSentAndAsks() {
    Fixture f;
    SimProcess sim(f.ports.path(), 5, {"--seed", "1"});
    QVERIFY(sim.ok());
    MainWindow& w = OpenForWrite(f, WaypointFile(f.out.path(), 16));
    auto& c = w.controls();
    QVERIFY2(!c.CheckBoxCheckFirst->isChecked(), "a Write sends at once unless asked to check");
    c.CheckBoxRTE->setChecked(false);
    c.CheckBoxTRK->setChecked(false);
    c.CheckBoxCheckFirst->setChecked(true);
    QTest::mouseClick(c.Button_Connect, Qt::LeftButton);
    const int held = Shown(c.Edit_Waypoint);
    struct Case {
      MessageAnswer answer;
      int sent;
    } cases[] = {{MessageAnswer::kNo, 0}, {MessageAnswer::kYes, 16}};
    for (const auto& k : cases) {
      std::vector<QString> questions;
      // Only yes/no questions are recorded and answered with the case's choice; every other box
      // gets Ok. Exactly one question is expected per Write.
      w.ui().message_hook = [&](const QString& text, const QString&, MessageButtons buttons) {
        if (buttons == MessageButtons::kYesNo) questions.push_back(text);
        return buttons == MessageButtons::kYesNo ? k.answer : MessageAnswer::kOk;
      };
      c.Memo2->clear();
      f.dialogs = 0;
      QTest::mouseClick(c.BitBtnWrite, Qt::LeftButton);
      const QString log = c.Memo2->toPlainText();
      QCOMPARE(questions, std::vector<QString>{QString::fromUtf8(kGoOnQuestion.data(), kGoOnQuestion.size())});
      QVERIFY2(LogHasInOrder(w, {"Check: what Write would send (nothing is sent now)", "  16 waypoints read (OziExplorer)",
                                 "Check: nothing to refuse"}),
               qPrintable(log));
      // One dialog in both cases: the file picked for the check is the one sent, without being
      // asked for again.
      QCOMPARE(f.dialogs, 1);  // the file chosen for the check is the one sent
      QCOMPARE(log.contains("Write Waypoint"), k.sent != 0);
      QCOMPARE(Shown(c.Edit_Waypoint), held + k.sent);
      QVERIFY(w.session().link == nullptr);
    }
  }

  void DeleteFollowsTheTicksAndKeepsWaypointsThatRoutesHold() {
    Fixture f;
    SimProcess sim(f.ports.path(), 5, {"--seed", "1"});
    QVERIFY(sim.ok());
    // "" is enough because a delete asks for no file, and dialogs must stay 0.
    MainWindow& w = OpenForWrite(f, "");
    auto& c = w.controls();
    QTest::mouseClick(c.Button_Connect, Qt::LeftButton);
    const int waypoints = Shown(c.Edit_Waypoint);
    QVERIFY(Shown(c.Edit_Route) > 0);
    QVERIFY(Shown(c.Edit_Track) > 0);

    // Waypoints alone, with routes on the receiver: nothing goes, and no waypoint line is logged.
    c.CheckBoxRTE->setChecked(false);
    c.CheckBoxTRK->setChecked(false);
    QTest::mouseClick(c.BitBtnDel, Qt::LeftButton);
    // With routes on the receiver and only waypoints ticked, the command runs but no waypoint step
    // is logged and the counts are unchanged.
    QVERIFY2(LogLines(w).contains("Command Execution"), qPrintable(c.Memo2->toPlainText()));
    QVERIFY2(!LogLines(w).contains("Waypoint"), qPrintable(c.Memo2->toPlainText()));
    QCOMPARE(Shown(c.Edit_Waypoint), waypoints);
    QVERIFY(Shown(c.Edit_Route) > 0);

    // All three, in a format without routes: the disabled route box still counts, and the
    // routes go first so that their waypoints can follow.
    c.Memo2->clear();
    // Waypoint+ disables the route box, but ticking it in code still counts. Routes are deleted
    // first, then waypoints, then the track, leaving all three counts at "0".
    c.FormatChoices[1].first->setChecked(true);
    QVERIFY(!c.CheckBoxRTE->isEnabled());
    c.CheckBoxRTE->setChecked(true);
    c.CheckBoxTRK->setChecked(true);
    QTest::mouseClick(c.BitBtnDel, Qt::LeftButton);
    QVERIFY2(LogHasInOrder(w, {"Command Execution", "route", " Succeeded ", "Waypoint", " Succeeded ", "Track",
                               " Succeeded ", "  "}),
             qPrintable(c.Memo2->toPlainText()));
    for (QLineEdit* count : {c.Edit_Route, c.Edit_Waypoint, c.Edit_Track}) QCOMPARE(count->text(), QString("0"));
    QCOMPARE(f.dialogs, 0);
  }

  void WriteKeepsTheWindowAliveAndTurnsSecondClicksAway() {
    Fixture f;
    SimProcess sim(f.ports.path(), 5, {"--seed", "1", "--baud-pacing"});
    QVERIFY(sim.ok());
    // 31 waypoints keep the upload running long enough for the repeated clicks to land while it is
    // busy.
    MainWindow& w = OpenForWrite(f, WaypointFile(f.out.path(), 31));
    auto& c = w.controls();
    c.CheckBoxRTE->setChecked(false);
    c.CheckBoxTRK->setChecked(false);
    QTest::mouseClick(c.Button_Connect, Qt::LeftButton);
    const int held = Shown(c.Edit_Waypoint);
    c.Memo2->clear();
    w.ShowServicePanel();
    bool busy_then = false;
    // Once the blocks are on their way, Write, Delete and a one-kind upload are pressed again.
    QTimer watch;
    watch.setInterval(50);
    // Acts once, on the first poll after the Write header appears, and presses Write, Delete and
    // the track upload while the window is busy.
    QObject::connect(&watch, &QTimer::timeout, &w, [&] {
      if (busy_then || !c.Memo2->toPlainText().contains("Write Waypoint")) return;
      busy_then = w.ui().IsBusy();
      for (QPushButton* again : {c.BitBtnWrite, c.BitBtnDel, c.ButtonUploadTrack}) QTest::mouseClick(again, Qt::LeftButton);
    });
    watch.start();
    EventLoopGaps gaps;
    QTest::mouseClick(c.BitBtnWrite, Qt::LeftButton);
    gaps.Stop();
    watch.stop();
    QVERIFY(busy_then);
    // The window went on painting and reacting through every block and pause.
    QVERIFY2(gaps.Longest() < 100, qPrintable(QString("longest gap %1 ms").arg(gaps.Longest())));
    const QString log = c.Memo2->toPlainText();
    // None of the repeated presses ran: one Write header, no Delete header, no track message, and
    // only the first dialog.
    QCOMPARE(Count(log, "Write Waypoint"), 1);
    QVERIFY2(!log.contains("Command Execution") && !log.contains(QString::fromUtf8(kTrackNotEmpty.data(), kTrackNotEmpty.size())),
             qPrintable(log));
    QCOMPARE(f.dialogs, 1);
    QVERIFY2(LogHasInOrder(w, {"Write Waypoint", " Succeeded "}), qPrintable(log));
    // The one Write that ran still sends all 31 waypoints.
    QCOMPARE(Shown(c.Edit_Waypoint), held + 31);
  }

  void TheGroupDeleteButtonsDoNothing() {
    Fixture f;
    // --log-requests makes the simulator report each request it receives as a line readable
    // through NextLine.
    SimProcess sim(f.ports.path(), 5, {"--seed", "1", "--log-requests"});
    QVERIFY(sim.ok());
    MainWindow& w = OpenForWrite(f, "");
    auto& c = w.controls();
    // Collects lines until NextLine, waiting 300 ms each time, yields an empty one.
    const auto requests = [&sim] {
      std::vector<std::string> lines;
      for (std::string line = sim.NextLine(300); !line.empty(); line = sim.NextLine(300)) lines.push_back(line);
      return lines;
    };
    QTest::mouseClick(c.Button_Connect, Qt::LeftButton);
    const std::vector<std::string> connect = requests();
    QVERIFY(!connect.empty());
    const QString log = c.Memo2->toPlainText();
    const QString counts = c.Edit_Waypoint->text() + c.Edit_Route->text() + c.Edit_Track->text();
    w.ShowServicePanel();
    // Each of the four panel buttons must return without going busy and must add nothing to the
    // log.
    for (QPushButton* inert : {c.ButtonDeleteAllWaypoint, c.ButtonDeleteAllRoute, c.Button7, c.ButtonDeleteTrack}) {
      QTest::mouseClick(inert, Qt::LeftButton);
      QVERIFY2(!w.ui().IsBusy(), qPrintable(inert->objectName()));
    }
    QCOMPARE(c.Memo2->toPlainText(), log);
    // Connecting again (the first click only drops the connected caption) sends exactly what
    // the first connect sent: nothing went to the receiver in between, and it holds what it held.
    QTest::mouseClick(c.Button_Connect, Qt::LeftButton);
    QTest::mouseClick(c.Button_Connect, Qt::LeftButton);
    QCOMPARE(requests(), connect);
    QCOMPARE(c.Edit_Waypoint->text() + c.Edit_Route->text() + c.Edit_Track->text(), counts);
  }

  void UploadDialogOffersTheFileTypesAndAllFiles() {
    Fixture f;
    MainWindow& w = f.Open();
    const std::string folder = f.out.path() + "/";
    // An existing points.wp lets the typed name "points" be completed with the default suffix
    // "wp".
    std::ofstream(folder + "points.wp") << "Datum,WGS84,WGS84\r\n";
    const FileDialogRequest request = UploadDialog(DataKind::kWaypoints, TextFormat::kWaypointPlus, folder);
    // The dialog is answered from inside its own event loop, as a person would: a name typed
    // without its extension, or Cancel.
    struct Case {
      const char* typed;
      std::optional<std::string> chosen;
    } cases[] = {{"points", folder + "points.wp"}, {nullptr, std::nullopt}};
    for (const auto& k : cases) {
      QStringList filters;
      QString suffix, title, directory;
      bool answered = false;
      QTimer answer;
      answer.setInterval(20);
      // Polls the active modal widget every 20 ms. A message box is closed with Ok. The file
      // dialog is inspected and answered on its first appearance and rejected on any later one, so
      // a name the dialog did not take ends as nullopt and fails the comparison.
      QObject::connect(&answer, &QTimer::timeout, &w, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // A name the dialog did not take brings up its own message: closed, and then the
        // dialog is cancelled, so that the comparison below tells what went wrong.
        if (auto* box = qobject_cast<QMessageBox*>(modal)) return box->done(QMessageBox::Ok);
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog) return;
        if (answered) return dialog->reject();
        answered = true;
        filters = dialog->nameFilters();
        suffix = dialog->defaultSuffix();
        title = dialog->windowTitle();
        directory = dialog->directory().absolutePath();
        if (k.typed) {
          dialog->selectFile(k.typed);
          // As its Open button does; queued, so that this timer is free to see what follows.
          QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        } else {
          dialog->reject();
        }
      });
      answer.start();
      // OpenFileDialog runs the real dialog modally; the timer answers it from inside that loop.
      QCOMPARE(w.ui().OpenFileDialog(request), k.chosen);
      QCOMPARE(filters.size(), qsizetype{5});
      // Five filters: the combined pattern first, the Waypoint+ entry among them, and "All files
      // (*)" last.
      QCOMPARE(filters.front(), QString("*.wpt *.wp *csv"));
      QVERIFY2(filters.contains("Waypoint+(*.wp)"), qPrintable(filters.join(" | ")));
      QCOMPARE(filters.back(), QString("All files (*)"));
      QCOMPARE(suffix, QString("wp"));
      QCOMPARE(title, QString::fromStdString(request.title));
      // absolutePath() has no trailing slash, so it is compared with out's path rather than the
      // folder string passed in.
      QCOMPARE(directory, QString::fromStdString(f.out.path()));
    }
  }

  void ExitSaysQuitToTheReceiver() {
    Fixture f;
    SimProcess sim(f.ports.path(), 5, {"--seed", "1"});
    QVERIFY(sim.ok());
    MainWindow& w = f.Open();
    w.controls().ComboBoxPort->setEditText("COM5");
    QTest::mouseClick(w.controls().BitBtn_Exit, Qt::LeftButton);
    // Pressing Exit must send the quit event, which is the first line the simulator reports, and
    // hide the window.
    QCOMPARE(sim.NextLine(), std::string("event MID_QUIT"));
    QVERIFY(!w.isVisible());
  }
};

// QTEST_MAIN provides main(), creates the application and runs every private slot as a test in
// declaration order. The .moc include below is needed because this Q_OBJECT class is declared in a
// .cpp file.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
