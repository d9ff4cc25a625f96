#include "link/waiting.h"

#include <algorithm>

#include "link/clock.h"

namespace roamsync {

Waiting& NoWaiting() {
  // Stateless: every caller may share it.
  static Waiting none;
  return none;
}

void PauseMs(Waiting& waiting, unsigned milliseconds) {
  const Clock& clock = SystemClock();
  const std::uint64_t end = clock.NowMs() + milliseconds;
  // Measured against the clock, so the time Idle takes does not lengthen the pause.
  for (std::uint64_t now = clock.NowMs(); now < end; now = clock.NowMs()) {
    DelayMs(static_cast<unsigned>(std::min<std::uint64_t>(end - now, kIdleIntervalMs)));
    waiting.Idle();
  }
}

}  // namespace roamsync
