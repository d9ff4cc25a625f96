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
  std::string format = "ozi";  // ozi, wpplus or raw
  std::string prefix;
  bool prefix_given = false;
  bool no_sequence = false;
  int sequence = 1;
  std::string outputs = "nmea,gpx,kml,plt,wpt";
};

// Parses the comma list of outputs; false with *bad naming the first unknown entry.
bool ParseOutputList(const std::string& list, OutputChoices& choices, std::string* bad);

// Runs the download and lists every file it produced. Returns the exit status.
int RunRead(DeviceSession& session, TerminalUi& ui, const ReadCliOptions& options);

}  // namespace roamsync
