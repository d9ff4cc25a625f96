#pragma once
// Which port a command talks to: COM<n>, a device path, or "auto".
#include <optional>
#include <string>
#include <vector>

#include "link/frame_receiver.h"
#include "link/port_map.h"
#include "link/serial_port.h"

namespace roamsync {

// A --port value checked: "auto", a device path, or COM<n> (n 1..255, any case) written as
// "COM<n>". None for anything else.
std::optional<std::string> NormalisePortArgument(const std::string& text);

struct AutoPortSearch {
  std::optional<std::string> port;  // "COM<n>" of the first port whose receiver answered
  // Ports that could not be opened, with the reason: when nothing answered these are why.
  std::vector<std::pair<std::string, PortOpenError>> unopened;
};
// Tries every port of the map with MID_SYNC.
AutoPortSearch FindReceiverPort(FrameReceiver& rx, const PortMap& map);

}  // namespace roamsync
