#pragma once
// The operations that talk to a receiver (1 to 9, 14, 15): connect as the application does,
// the requests of the operation, MID_QUIT, close. A file is written only once every reply has
// come whole, so a session that fails leaves no file under its final name.
#include <string>

#include "command_line.h"
#include "device/device_info.h"
#include "link/port_map.h"
#include "tool_result.h"

namespace roamsync::rsx {

using roamsync::IsValidUserName;

// Runs a receiver operation. out receives what it prints on standard output when it succeeds.
ToolResult RunReceiverOperation(const Invocation& invocation, const PortMap& ports, std::string& out);

}  // namespace roamsync::rsx
