/*
 * Counts milliseconds of the steady clock from a process-wide epoch fixed on first use, and hands
 * that count out three ways: truncated to unsigned (ClockMs), in hundredths (ClockCs) and at full
 * width through the one shared Clock object. DelayMs yields the thread, then sleeps.
 */
#include "link/clock.h"

#include <chrono>
#include <thread>

namespace roamsync {

namespace {
using SteadyClock = std::chrono::steady_clock;

SteadyClock::time_point ProcessEpoch() {
  // Initialised once on first use and never changed afterwards.
  static const SteadyClock::time_point epoch = SteadyClock::now();
  return epoch;
}

std::uint64_t MillisecondsSinceEpoch() {
  const auto elapsed = SteadyClock::now() - ProcessEpoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

class MonotonicClock final : public Clock {
 public:
  std::uint64_t NowMs() const override { return MillisecondsSinceEpoch(); }
};
}  // namespace

// Truncated to 32 bits, so this value wraps after 2^32 ms, about 49.7 days; NowMs keeps the full
// 64 bits.
unsigned ClockMs() { return static_cast<unsigned>(MillisecondsSinceEpoch()); }

int ClockCs() { return static_cast<int>(ClockMs() / 10U); }

void DelayMs(unsigned milliseconds) {
  std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

const Clock& SystemClock() {
  static const MonotonicClock clock;
  return clock;
}

}  // namespace roamsync
