#pragma once
// roamsync memory read|check|program|upload-bix|boot, backup and restore.
#include <string>

#include "cli/terminal_ui.h"
#include "device/device_session.h"

namespace roamsync {

struct MemoryCliOptions {
  std::string action;  // read, check, program, upload-bix, boot, backup, restore
  std::string address;
  std::string length;
  std::string file;    // --out for read and backup, the file to write otherwise
};

// Checks the numbers (exit 2 with a message on stderr for anything that is not decimal or
// 0x-hexadecimal) before any port is opened. Empty when they are fine.
std::string CheckMemoryOptions(const MemoryCliOptions& options);

// Runs the command; the exit status.
int RunMemoryCommand(DeviceSession& session, TerminalUi& ui, const MemoryCliOptions& options);

}  // namespace roamsync
