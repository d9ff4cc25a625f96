#pragma once
// roamsync read: the download from the terminal.
#include <string>

#include "cli/terminal_ui.h"
#include "device/device_session.h"
#include "navdata/download.h"

namespace roamsync {

struct ReadCliOptions {
  std::string out;
  bool waypoints = false;
  bool routes = false;
  bool track = false;
  std::string format = "ozi";  // a name of the format table
  std::string prefix;
  bool prefix_given = false;
  bool no_sequence = false;
  int sequence = 1;
  std::string outputs = "nmea,gpx,kml,plt,wpt";
};

// Parses the comma list of outputs; false with *bad naming the first unknown entry.
bool ParseOutputList(const std::string& list, OutputChoices& choices, std::string* bad);

// Checks the options of the command line and turns them into the download's; false with
// *problem saying what is wrong. Nothing is touched on disk.
bool MakeDownloadOptions(const ReadCliOptions& options, DownloadOptions* download, std::string* problem);

// Runs the download and lists every file it produced, then what failed. Returns the exit status.
int RunRead(DeviceSession& session, TerminalUi& ui, const DownloadOptions& download, std::uint16_t sequence);

}  // namespace roamsync
