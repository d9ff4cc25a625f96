#include "cli/port_choice.h"

#include "link/command_set.h"
#include "link/port_map.h"
#include "link/serial_link.h"
#include "link/transactions.h"

namespace roamsync {

std::optional<std::string> FindReceiverPort(FrameReceiver& rx) {
  for (const auto& port : EnumerateSerialPorts()) {
    auto link = SerialLink::Open(port.device_path, kReceiverPortDefinition);
    if (!link) continue;  // absent or held by another program
    const bool answered = CommandWithAck(*link, rx, *FindCommand(MID_SYNC));
    link->Close();
    if (answered) return "COM" + std::to_string(port.number);
  }
  return std::nullopt;
}

}  // namespace roamsync
