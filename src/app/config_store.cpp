/*
 * Loads and saves the kept configuration through a fresh QSettings for each call, reading each
 * value as trimmed text and falling back to a default when it is missing or not a number. Loading
 * resets a port outside 0..255 to 0, replaces an empty or vanished folder with the platform
 * default and then normalises its trailing separator. Saving writes every flag as the string "1"
 * or "0" and calls sync so the values reach the store before returning.
 */
#include "app/config_store.h"

#include <QDir>
#include <QSettings>

#include <memory>

namespace roamsync {

namespace {
// Native format: the registry on Windows, ~/.config/ROAMSYNC/ROAMSYNC.conf on Linux.
std::unique_ptr<QSettings> Store() { return std::make_unique<QSettings>("ROAMSYNC", "ROAMSYNC"); }

// Reads the value as text and converts it, so a stored " 3 " gives 3; an absent key or text such
// as "abc" gives the fallback.
int ReadInt(const QSettings& settings, const char* name, int fallback) {
  bool ok = false;
  const int value = settings.value(name).toString().trimmed().toInt(&ok);
  return ok ? value : fallback;
}
}  // namespace

QString WithTrailingSeparator(QString folder) {
  while (folder.size() > 1 && (folder.endsWith('/') || folder.endsWith('\\'))) folder.chop(1);
  return folder.endsWith(QDir::separator()) ? folder : folder + QDir::separator();
}

QString DefaultOutputFolder() {
#ifdef _WIN32
  return "C:\\";
#else
  return WithTrailingSeparator(QDir::homePath());
#endif
}

StoredConfiguration LoadConfiguration() {
  const auto store = Store();
  const QSettings& settings = *store;
  StoredConfiguration c;
  c.last_port = ReadInt(settings, "COM", 0);
  if (c.last_port < 0 || c.last_port > 255) c.last_port = 0;
  c.folder = settings.value("PATH").toString();
  if (c.folder.isEmpty() || !QDir(c.folder).exists()) c.folder = DefaultOutputFolder();
  c.folder = WithTrailingSeparator(c.folder);
  c.nmea = ReadInt(settings, "NMEA_CF", 1) != 0;
  c.gpx = ReadInt(settings, "GPX_CF", 1) != 0;
  c.kml = ReadInt(settings, "KML_CF", 1) != 0;
  c.plt = ReadInt(settings, "PLT_CF", 1) != 0;
  c.wpt = ReadInt(settings, "WPT_CF", 1) != 0;
  return c;
}

void SaveConfiguration(const StoredConfiguration& c) {
  const auto store = Store();
  QSettings& settings = *store;
  if (c.last_port != 0) settings.setValue("COM", QString::number(c.last_port));
  settings.setValue("PATH", c.folder);
  settings.setValue("NMEA_CF", QString::number(c.nmea ? 1 : 0));
  settings.setValue("GPX_CF", QString::number(c.gpx ? 1 : 0));
  settings.setValue("KML_CF", QString::number(c.kml ? 1 : 0));
  settings.setValue("PLT_CF", QString::number(c.plt ? 1 : 0));
  settings.setValue("WPT_CF", QString::number(c.wpt ? 1 : 0));
  settings.sync();
}

}  // namespace roamsync
