#pragma once
// "About": the versions of this program, of the companion tool (asked once and kept) and of the
// receiver's firmware; and whether the file-name prefix holds the service access code that
// shows two service commands.
#include <string>

#include "device/device_session.h"
#include "tools/tool_runner.h"
#include "ui/ui.h"

namespace roamsync {

inline constexpr std::string_view kApplicationVersion = "V2.50(R0826E)";
inline constexpr std::string_view kServiceAccessCode = "61830427";

// The box's text: "ROAMSYNCII:<version>\nRSX:<tool version>\nFW:<firmware>".
std::string AboutText(const std::string& tool_version, const std::string& firmware);

// Asks the tool for its version when none is kept yet (op 16), shows the box, and says whether
// the service commands are to be shown: the prefix holds the access code anywhere. Does nothing
// (and says false) while busy.
bool AboutCommand(ToolContext& tool, const DeviceSession& session, Ui& ui, const std::string& prefix);

}  // namespace roamsync
