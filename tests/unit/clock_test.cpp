#include <gtest/gtest.h>

#include <ctime>

#include "link/clock.h"
#include "link/waiting.h"

namespace roamsync {
namespace {

TEST(Clock, DelaySleepsOnTheWallClockWithoutBurningCpu) {
  const unsigned wall_before = ClockMs();
  const std::clock_t cpu_before = std::clock();
  DelayMs(300);
  const double cpu_ms = 1000.0 * static_cast<double>(std::clock() - cpu_before) / CLOCKS_PER_SEC;
  const unsigned wall_ms = ClockMs() - wall_before;
  EXPECT_GE(wall_ms, 300u) << "the millisecond clock follows wall time";
  // A busy wait would cost about as much CPU as wall time; sleeping costs next to nothing.
  EXPECT_LT(cpu_ms, 100.0);
}

TEST(Clock, PauseLastsItsWholeTimeAndCallsIdleThroughout) {
  struct Counting final : Waiting {
    void Idle() override { ++idles; }
    bool CancelRequested() const override { return true; }  // a pause is never cut short
    int idles = 0;
  } waiting;
  const unsigned before = ClockMs();
  PauseMs(waiting, 1000);
  EXPECT_GE(ClockMs() - before, 1000u);
  EXPECT_GE(waiting.idles, 40) << "at least every 20 ms, with room for a slow machine";
}

}  // namespace
}  // namespace roamsync
