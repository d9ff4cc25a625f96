#pragma once
// roamsync write and roamsync delete: the window's "Write" and "Delete" from the terminal.
#include <string>

#include "cli/terminal_ui.h"
#include "device/device_session.h"

namespace roamsync {

struct WriteCliOptions {
  std::string waypoints;     // files; empty: that kind is not written
  std::string routes;
  std::string track;
  std::string route_points;  // add, existing, or empty: asked
  bool dry_run = false;
};

struct DeleteCliOptions {
  bool routes = false;
  bool waypoints = false;
  bool track = false;
};

// Nothing selected: row 51 on standard error; the exit status then is 2. Empty when fine.
std::string CheckWriteOptions(const WriteCliOptions& options, int language);
std::string CheckDeleteOptions(const DeleteCliOptions& options, int language);

// Run the commands; the exit status: 0 when everything selected was done, 1 on any failure or
// refusal (a dry run: on any refusal), the connect statuses, 130 when stopped.
int RunWrite(DeviceSession& session, TerminalUi& ui, const WriteCliOptions& options);
int RunDelete(DeviceSession& session, TerminalUi& ui, const DeleteCliOptions& options);

}  // namespace roamsync
