// rsx: the companion tool the application runs for the logger, settings, user name, speed
// histories and file conversions. See README.md for its command lines, files and exit codes.
#include <cstdlib>
#include <iostream>
#include <string>
#include <variant>
#include <vector>

#include "command_line.h"
#include "conversions.h"
#include "link/port_map.h"
#include "receiver_ops.h"

namespace {

using namespace roamsync::rsx;

ToolResult Run(const Invocation& invocation, std::string& out) {
  switch (invocation.operation) {
    case Operation::kToolVersion:
      out = std::string(kToolTitle) + "\n" + std::string(kToolVersionText) + "\n";
      return ToolResult::Success();
    case Operation::kConvertLog:
    case Operation::kConvertCardLog:
    case Operation::kConvertWaypoints:
    case Operation::kConvertTrack: return RunConversion(invocation, out);
    default: break;
  }
  // The port map is read here once, as every program of ours does, and passed down.
  const roamsync::PortMap ports = roamsync::PortMapFromEnvironment([](const char* name) { return std::getenv(name); });
  return RunReceiverOperation(invocation, ports, out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const CommandLine command = ParseCommandLine(args);
  if (const auto* help = std::get_if<HelpRequest>(&command)) {
    // With no arguments at all the help is the answer and the count is what went wrong.
    std::cout << HelpText() << std::flush;
    if (help->code != kSuccess) std::cerr << "rsx: no arguments given\n";
    return help->code;
  }
  ToolResult result;
  std::string out;
  if (const auto* refusal = std::get_if<ToolResult>(&command)) {
    result = *refusal;
  } else {
    result = Run(std::get<Invocation>(command), out);
  }
  if (!result.ok()) {
    std::cerr << "rsx: " << result.message << '\n';
    return result.code;
  }
  std::cout << out << std::flush;
  return std::cout ? kSuccess : kFileError;
}
