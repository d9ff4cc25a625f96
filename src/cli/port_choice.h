#pragma once
// Which port a command talks to: COM<n>, a device path, or "auto".
#include <optional>
#include <string>

#include "link/frame_receiver.h"

namespace roamsync {

// Tries every port of the map with MID_SYNC and returns the port text ("COM<n>") of the first
// that answers; none when none does.
std::optional<std::string> FindReceiverPort(FrameReceiver& rx);

}  // namespace roamsync
