/*
 * Resolves the --port value and, for auto, probes each mapped port in order with MID_SYNC.
 */
#include "cli/port_choice.h"

#include "link/command_set.h"
#include "link/serial_link.h"
#include "link/transactions.h"

namespace roamsync {

std::optional<std::string> NormalisePortArgument(const std::string& text) {
  if (text == "auto") return text;
  // Any slash marks a device path, kept as written; other accepted names are rewritten as COM<n>.
  if (text.find('/') != std::string::npos) return text;  // a device path
  if (const auto number = ParsePortName(text)) return "COM" + std::to_string(*number);
  return std::nullopt;
}

AutoPortSearch FindReceiverPort(FrameReceiver& rx, const PortMap& map) {
  AutoPortSearch search;
  for (const auto& port : EnumerateSerialPorts(map)) {
    if (rx.CancelRequested()) break;
    const std::string name = "COM" + std::to_string(port.number);
    PortOpenError why = PortOpenError::kNone;
    auto link = SerialLink::Open(port.device_path, kReceiverPortDefinition, &why);
    if (!link) {
      search.unopened.emplace_back(name, why);
      continue;
    }
    const bool answered = static_cast<bool>(CommandWithAck(*link, rx, *FindCommand(MID_SYNC)));
    // The link is closed before the result is used; the first answering port ends the search,
    // leaving later ports untried.
    link->Close(rx.waiting());
    if (answered) {
      search.port = name;
      return search;
    }
  }
  return search;
}

}  // namespace roamsync
