#pragma once
// roamsync info: connect, identify and print what the receiver holds.
#include <ostream>

#include "cli/terminal_ui.h"
#include "device/device_session.h"

namespace roamsync {

struct InfoOptions {
  bool json = false;
};

// Returns the exit status; the report goes to out.
int RunInfo(DeviceSession& session, TerminalUi& ui, const InfoOptions& options, std::ostream& out);

}  // namespace roamsync
