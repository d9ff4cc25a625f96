#include <iostream>
#include <string>

#include "cli/interrupt.h"

namespace roamsync {

// On Windows, Ctrl-C still ends the program at once: a console control handler runs on a
// thread of its own and would need state shared with it, which this watch does not keep yet.
InterruptWatch::InterruptWatch() = default;
InterruptWatch::~InterruptWatch() = default;

bool InterruptWatch::Requested() { return false; }

std::optional<std::string> InterruptWatch::ReadLine() {
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  return line;
}

}  // namespace roamsync
