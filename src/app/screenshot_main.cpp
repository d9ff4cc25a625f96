// roamsync-screenshot: a PNG of every page of the window and of the service panel, in English
// and in Traditional Chinese, after connecting to the receiver on the given port (normally the
// simulator), reading its user name and converting its track image on the Misc page, so that
// the pages show filled fields and the log shows what those commands say.
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdlib>

#include "app/application.h"
#include "app/main_window.h"
#include "link/port_map.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() < 2) {
    QTextStream(stderr) << "usage: roamsync-screenshot OUTPUT_FOLDER [PORT]\n";
    return 2;
  }
  const QString folder = args[1];
  QDir().mkpath(folder);
  roamsync::ConfigureApplication();
  roamsync::MainWindow window(roamsync::PortMapFromEnvironment([](const char* name) { return std::getenv(name); }));
  window.ui().message_hook = [](const QString&, const QString&, roamsync::MessageButtons) {
    return roamsync::MessageAnswer::kOk;
  };
  if (args.size() > 2) window.controls().ComboBoxPort->setEditText(args[2]);
  window.show();
  QApplication::processEvents();
  window.ButtonConnectClick();
  // The staged commands' files, and the companion tool's output file, go to a scratch folder.
  QTemporaryDir work;
  const std::string scratch = work.path().toStdString() + "/";
  window.tool().startup_directory = work.path().toStdString();
  std::optional<std::string> chosen = work.path().toStdString();
  window.ui().dialog_hook = [&chosen] { return chosen; };
  window.ui().viewer_hook = [](const std::string&) {};  // nothing is opened on the desktop
  window.BrowseOutputFolder();
  window.BitBtn_Read_UsernameClick();
  // The receiver's track memory image, as the Misc page takes it: a raw track download.
  roamsync::DownloadOptions raw;
  raw.waypoints = false;
  raw.routes = false;
  raw.format = roamsync::TextFormat::kRaw;
  raw.outputs = {false, false, false, true, false};
  raw.output_folder = scratch;
  roamsync::SequenceCounter counter;
  const roamsync::DownloadReport read = roamsync::ReadCommand(window.session(), window.ui(), raw, counter);
  for (const std::string& file : read.files) {
    if (QFileInfo(QString::fromStdString(file)).suffix() == "BTK" && QFile::copy(QString::fromStdString(file), work.filePath("r_TRK.bin"))) {
      chosen = scratch + "r_TRK.bin";
      window.BitBtn_TRK_CONVERTClick();
    }
  }
  int failures = 0;
  for (const int language : {0, 1}) {
    // English is what the window shows at start (its own captions); only Chinese is switched to.
    if (language != 0) window.SetLanguage(language);
    auto* pages = window.controls().PageControl1;
    for (int i = 0; i < pages->count(); ++i) {
      pages->setCurrentIndex(i);
      QApplication::processEvents();
      const QString name = QString("%1/%2-%3.png").arg(folder, language == 0 ? "en" : "zh-TW", pages->widget(i)->objectName());
      if (!window.grab().save(name)) ++failures;
    }
    // The service panel is a window of its own, taken once per language after the pages.
    window.ShowServicePanel();
    QApplication::processEvents();
    auto* panel = window.controls().PanelDebug;
    panel->adjustSize();
    if (!panel->grab().save(QString("%1/%2-PanelDebug.png").arg(folder, language == 0 ? "en" : "zh-TW"))) ++failures;
    panel->hide();
  }
  QTextStream(stdout) << folder << '\n';
  return failures == 0 ? 0 : 1;
}
