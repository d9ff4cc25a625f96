#pragma once
// roamsync settings read|write, roamsync user [--set NAME], roamsync speeds read|clear.
#include <string>

#include "cli/terminal_ui.h"
#include "device/device_session.h"
#include "tools/tool_runner.h"

namespace roamsync {

struct PagesCliOptions {
  std::string action;      // settings-read, settings-write, user, speeds-read, speeds-clear
  std::string out = ".";   // settings read, speeds read: the folder the file goes into
  std::string file;        // settings write
  std::string user_name;   // user --set
  bool set_user = false;
  bool open = false;       // speeds read: open the file in the desktop's viewer
};

// Checks the options before any port is touched; empty when fine.
std::string CheckPagesOptions(const PagesCliOptions& options);

int RunPagesCommand(ToolContext& tool, DeviceSession& session, TerminalUi& ui, const PagesCliOptions& options);

// roamsync convert FILE: the kind taken from the name as the window's buttons take it.
int RunConvert(ToolContext& tool, DeviceSession& session, TerminalUi& ui, const std::string& file,
               const std::string& outputs);
// roamsync about: the receiver's firmware when one answers on the port, the tool's version, and
// whether the prefix holds the service access code.
int RunAbout(ToolContext& tool, DeviceSession& session, TerminalUi& ui, const std::string& prefix);

}  // namespace roamsync
