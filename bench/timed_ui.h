#pragma once
// A scripted Ui that remembers when each log line came, so a benchmark can time a phase of a
// command from its log.
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/scripted_ui.h"

namespace roamsync::bench {

using Clock = std::chrono::steady_clock;

class TimedUi : public testing::ScriptedUi {
 public:
  std::vector<std::pair<std::string, Clock::time_point>> stamps;
  void LogMessage(std::string_view line) override {
    stamps.emplace_back(std::string(line), Clock::now());
    testing::ScriptedUi::LogMessage(line);
  }
  // When the first line holding part was logged.
  Clock::time_point First(std::string_view part) const {
    for (const auto& [text, when] : stamps) {
      if (text.find(part) != std::string::npos) return when;
    }
    return {};
  }
};

inline double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace roamsync::bench
