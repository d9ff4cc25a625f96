// roamsync-gui: the window "ROAMSYNC II".
#include <QApplication>
#include <QMessageBox>

#include "app/main_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationDisplayName("ROAMSYNCII");
  roamsync::MainWindow window;
  if (app.arguments().contains("--service")) window.ShowServicePanel();
  window.show();
  return QApplication::exec();
}
