/*
 * Gives QApplication its application name; nothing else is configured here.
 */
#include "app/application.h"

#include <QApplication>

namespace roamsync {

void ConfigureApplication() { QApplication::setApplicationName("ROAMSYNCII"); }

}  // namespace roamsync
