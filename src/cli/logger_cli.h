#pragma once
// roamsync logger read|delete|convert: the window's "Log.Data" page from the terminal.
#include <string>

#include "cli/terminal_ui.h"
#include "device/device_session.h"
#include "tools/tool_runner.h"

namespace roamsync {

struct LoggerCliOptions {
  std::string action;  // read, delete, convert
  std::string out = ".";  // read: the folder the .sbp goes into
  std::string file;       // convert: the .sbp file
  std::string outputs = "nmea,gpx,kml,plt,wpt";
};

// Checks the options before any port is touched; empty when fine.
std::string CheckLoggerOptions(const LoggerCliOptions& options);

// The companion tool's side of this program: the startup folder, the tool found beside this
// program, in that folder or on PATH, and the cache folder for its output.
ToolContext MakeToolContext();

int RunLoggerCommand(ToolContext& tool, DeviceSession& session, TerminalUi& ui, const LoggerCliOptions& options);

}  // namespace roamsync
