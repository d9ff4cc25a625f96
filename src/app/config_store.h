#pragma once
// The settings kept from one run to the next: last port, output folder, output choices.
// QSettings with organisation and application "ROAMSYNC": the registry key
// HKEY_CURRENT_USER\SOFTWARE\ROAMSYNC\ROAMSYNC on Windows, ~/.config/ROAMSYNC/ROAMSYNC.conf here,
// every value a string.
#include <QString>

namespace roamsync {

struct StoredConfiguration {
  int last_port = 0;
  QString folder;  // ends with the platform's separator
  bool nmea = true, gpx = true, kml = true, plt = true, wpt = true;
};

// The default and fallback output folder: the home folder here, C:\ on Windows.
QString DefaultOutputFolder();
// Reads the settings; a missing, empty or non-numeric value gives its default, a folder that
// no longer exists gives the default folder.
StoredConfiguration LoadConfiguration();
// Writes the settings; the port only when it is not 0.
void SaveConfiguration(const StoredConfiguration& configuration);
// The folder text with exactly one trailing separator.
QString WithTrailingSeparator(QString folder);

}  // namespace roamsync
