// The real window, offscreen, against the simulated receiver.
#include <QSettings>
#include <QtTest>
#include <filesystem>
#include <fstream>

#include "app/application.h"
#include "app/main_window.h"
#include "gui/event_loop_gaps.h"
#include "support/sim_process.h"
#include "ui/caption_registry.h"
#include "ui/ui_text.h"

using namespace roamsync;
using testing::EventLoopGaps;
using testing::SimProcess;
using testing::TempFolder;

class MainWindowTest : public QObject {
  Q_OBJECT

 private:
  // A fresh window with its own configuration, home and port-map folders.
  struct Fixture {
    TempFolder config, home, ports, out;
    std::unique_ptr<MainWindow> window;
    std::vector<QString> boxes;  // every message box text, in order
    Fixture() {
      qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.path()));
      qputenv("HOME", QByteArray::fromStdString(home.path()));
      // QSettings reads XDG_CONFIG_HOME once per process; each test gets its own folder.
      QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(config.path()));
    }
    MainWindow& Open() {
      window = std::make_unique<MainWindow>(PortMap{ports.path(), ""});
      window->ui().message_hook = [this](const QString& text, const QString&, MessageButtons) {
        boxes.push_back(text);
        return MessageAnswer::kOk;
      };
      window->show();
      return *window;
    }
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
    int dialogs = 0;
    // The names of every file the reads left, in their dated folders.
    std::vector<std::string> Files() const {
      std::vector<std::string> names;
      for (const auto& folder : std::filesystem::directory_iterator(out.path())) {
        for (const auto& file : std::filesystem::directory_iterator(folder)) names.push_back(file.path().filename());
      }
      return names;
    }
  };

  static int Count(const QString& text, const QString& what) { return static_cast<int>(text.count(what)); }

 private slots:
  void CaptionIsTheWindowsOwn() {
    // Qt appends a display name set on the application to every caption; the program sets only
    // its name, so the display name follows it and nothing is appended.
    const QString name = QApplication::applicationName();
    ConfigureApplication();
    QCOMPARE(QApplication::applicationName(), QString("ROAMSYNCII"));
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
    for (auto* box : {w.controls().CheckBox_NMEA, w.controls().CheckBox_GPX, w.controls().CheckBox_KML,
                      w.controls().CheckBox_PLT, w.controls().CheckBox_WPT, w.controls().CheckBoxWPT,
                      w.controls().CheckBoxRTE, w.controls().CheckBoxTRK, w.controls().CheckBoxAutoSequence}) {
      QVERIFY2(box->isChecked(), qPrintable(box->objectName()));
    }
    QVERIFY(!w.controls().CheckBoxFilePrefix->isChecked());
    QCOMPARE(w.controls().MaskEditFilePrefix->text(), QString("GPSTrip_"));
    QVERIFY(!w.controls().RadioGroup_Format->isEnabled());
    const auto& formats = w.controls().FormatChoices;
    QCOMPARE(formats.size(), std::size_t{2});
    QCOMPARE(formats[0].first->text(), QString("Oziexplore/GPX/CSV/KLM"));
    QCOMPARE(formats[1].first->text(), QString("Waypoint+ (wp,tk)"));
    QVERIFY(formats[0].first->isChecked());
    formats[1].first->setChecked(true);
    QVERIFY2(!w.controls().CheckBoxRTE->isEnabled(), "no routes in the Waypoint+ format");
    formats[0].first->setChecked(true);
    QVERIFY(w.controls().CheckBoxRTE->isEnabled());
    QVERIFY(!w.controls().PanelDebug->isVisible());
    QVERIFY2(f.boxes.empty(), "the first port list is built silently");
    QCOMPARE(w.size(), w.minimumSize());  // not resizable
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
      stored.setValue("KML_CF", "abc");
      stored.setValue("PATH", "/no/such/folder/");
    }
    MainWindow& w = f.Open();
    QCOMPARE(w.controls().ComboBoxPort->currentText(), QString("COM12"));  // even though no COM12 exists
    QVERIFY(!w.controls().CheckBox_GPX->isChecked());
    QVERIFY2(w.controls().CheckBox_KML->isChecked(), "not a number: the default 1");
    QCOMPARE(w.output_folder(), QString::fromStdString(f.home.path()) + "/");  // a missing folder falls back
    w.close();
    QSettings saved(f.ConfigFile(), QSettings::IniFormat);
    QCOMPARE(saved.value("COM").toString(), QString("12"));
    QCOMPARE(saved.value("GPX_CF").toString(), QString("0"));
  }

  void ConnectFillsTheDeviceInfo() {
    Fixture f;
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
    QTest::keyClick(&w, Qt::Key_F1);
    QCOMPARE(c.Button_Connect->text(), QString::fromUtf8("中斷連線"));  // still connected, in Chinese
    QTest::keyClick(&w, Qt::Key_F1);
    QCOMPARE(c.Button_Connect->text(), QString("Disconnect"));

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
    auto caption = [&w](const CaptionEntry& entry) -> QString {
      QWidget* widget = w.findChild<QWidget*>(QString::fromUtf8(entry.control.data(), static_cast<int>(entry.control.size())));
      if (!widget) return "missing";
      if (const int tab = w.controls().PageControl1->indexOf(widget); tab >= 0) return w.controls().PageControl1->tabText(tab);
      if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
      if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
      if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
      return "no caption";
    };
    QTest::keyClick(&w, Qt::Key_F1);
    QCOMPARE(w.controls().BitBtnRead->text(), QString::fromUtf8("讀取"));
    QVERIFY2(w.controls().BitBtnRead->toolTip().isEmpty(), "hints only in English");
    QTest::keyClick(&w, Qt::Key_F1);
    for (const auto& entry : kMainWindowCaptions) {
      QCOMPARE(caption(entry), QString::fromUtf8(UiTextIn(entry.row, kLanguageEnglish).data()));
    }
    QCOMPARE(w.controls().BitBtnRead->toolTip(), QString("Read selected data to PC"));
  }

  void PluggingAndUnpluggingAreAnnounced() {
    Fixture f;
    SimProcess first(f.ports.path(), 3, {"--empty"});
    QVERIFY(first.ok());
    MainWindow& w = f.Open();
    QCOMPARE(w.controls().ComboBoxPort->count(), 1);
    w.controls().ComboBoxPort->setEditText("COM3");
    {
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
    w.ui().dialog_hook = [&f]() -> std::optional<std::string> { return f.out.path(); };
    QTest::mouseClick(c.BitBtn_Browse, Qt::LeftButton);
    QCOMPARE(w.output_folder(), QString::fromStdString(f.out.path()) + "/");
    c.ComboBoxPort->setEditText("COM5");
    c.CheckBox_GPX->setChecked(false);
    c.CheckBox_KML->setChecked(false);
    QTest::mouseClick(c.BitBtnRead, Qt::LeftButton);
    QCOMPARE(c.ComboBox2->count(), 40);
    QCOMPARE(c.ComboBox1->count(), 5);
    QVERIFY(c.Memo2->toPlainText().contains("Track  File   Closed "));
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
    w.ui().BeginProgress(200);
    w.ui().ReportProgress(50);
    QCOMPARE(c.ProgressBar1->value(), 50);
    QCOMPARE(c.CGauge1->text(), QString("25%"));
    w.ui().ReportProgress(-30);
    QCOMPARE(c.ProgressBar1->value(), 80);  // a negative value advances the bar by its size
    QCOMPARE(c.CGauge1->value(), 50);       // and leaves the gauge alone
    w.ui().LogMessage("Roamsync connection failed!\r\n Device not in Roamsync mode");
    QVERIFY(c.Memo2->toPlainText().endsWith("Roamsync connection failed!\n Device not in Roamsync mode"));
    w.ui().SetBusy(true);
    QVERIFY(w.ui().IsBusy());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    w.ui().SetBusy(false);
    QVERIFY(QApplication::overrideCursor() == nullptr);
  }

  void CloseDuringAReadWaitsForItsEnd() {
    Fixture f;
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
    QTimer::singleShot(1500, &w, [&w, &busy_at_close] {
      busy_at_close = w.ui().IsBusy();
      w.close();
    });
    QTest::mouseClick(c.BitBtnRead, Qt::LeftButton);
    QVERIFY2(busy_at_close, "the close came while the Read was running");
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
    for (const bool by_button : {false, true}) {
      c.Memo2->clear();
      // 3 s into the track, while its steps are on the wire: Esc, or the Cancel button.
      QElapsedTimer since_cancel;
      QTimer watch;
      QElapsedTimer in_track;
      watch.setInterval(50);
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
    c.EditAddr->setText("0x40zz");
    QTest::mouseClick(c.ButRDNAVDATA, Qt::LeftButton);
    QCOMPARE(f.boxes.size(), std::size_t{1});
    QVERIFY2(f.boxes[0].contains("EditAddr \"0x40zz\" is not a number"), qPrintable(f.boxes[0]));
    QVERIFY(!w.ui().IsBusy());
    c.MemoBin->setPlainText("notes");
    QTest::mouseDClick(c.MemoBin->viewport(), Qt::LeftButton);
    QVERIFY(c.MemoBin->toPlainText().isEmpty());
    QVERIFY(!c.Button_UploadBIX->isVisibleTo(c.PanelDebug));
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
    QCOMPARE(std::filesystem::file_size(backup), std::uintmax_t{0x40000});
    std::ifstream in(backup, std::ios::binary);
    std::uint32_t sum = 0;
    for (char b; in.get(b);) sum += static_cast<unsigned char>(b);
    QCOMPARE(c.LabelCheckSumRead->text(), QString::number(sum, 16).toUpper().rightJustified(4, '0'));
    QVERIFY(c.Memo2->toPlainText().contains(" Succeeded "));
    QTest::mouseClick(c.BitBtnRestore, Qt::LeftButton);
    QVERIFY2(c.Memo2->toPlainText().contains("Write verified: 262144 bytes"), qPrintable(c.Memo2->toPlainText()));
    QVERIFY(!f.boxes.empty());
    QCOMPARE(f.boxes.back(), QString("GPS Device is restarting"));
    QCOMPARE(c.LabelCheckSumWrite->text(), QString("0000"));
    QCOMPARE(c.Button_Connect->text(), QString("Connect"));
    QVERIFY(!w.ui().IsBusy());
  }

  void ExitSaysQuitToTheReceiver() {
    Fixture f;
    SimProcess sim(f.ports.path(), 5, {"--seed", "1"});
    QVERIFY(sim.ok());
    MainWindow& w = f.Open();
    w.controls().ComboBoxPort->setEditText("COM5");
    QTest::mouseClick(w.controls().BitBtn_Exit, Qt::LeftButton);
    QCOMPARE(sim.NextLine(), std::string("event MID_QUIT"));
    QVERIFY(!w.isVisible());
  }
};

QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
