// roamsync-gui: the window "ROAMSYNC II".
#include <QApplication>

#include <cstdlib>

#include "app/application.h"
#include "app/main_window.h"
#include "link/port_map.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  roamsync::ConfigureApplication();
  // The port map comes from environment variables read through std::getenv and is moved into the
  // window's session.
  roamsync::MainWindow window(roamsync::PortMapFromEnvironment([](const char* name) { return std::getenv(name); }));
  if (app.arguments().contains("--service")) window.ShowServicePanel();
  window.show();
  // Runs after show(), so any leftover companion-tool process is ended once the window exists.
  window.EndLeftoverTool();
  return QApplication::exec();
}
