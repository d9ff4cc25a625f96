#pragma once
// Clocks and the blocking delay used for every reply time-out and transfer pause.
#include <cstdint>

namespace roamsync {

// Milliseconds of a monotonic clock counted from the first call in this process.
// Wall time, never CPU time: a process that sleeps must still see its time-outs expire.
unsigned ClockMs();

// The same clock in hundredths of a second (ClockMs / 10, truncated); reply time-outs use it.
int ClockCs();

// Blocks the calling thread for the given time by sleeping; never spins, never pumps messages.
void DelayMs(unsigned milliseconds);

// Where the frame receiver reads the time. Tests give it a clock of their own that moves only
// when told to, so long time-outs can be checked without waiting for them.
class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since some fixed point; never goes backwards, never wraps in practice.
  virtual std::uint64_t NowMs() const = 0;
};

// The process's monotonic clock (the one ClockMs reads). Stateless and shared.
const Clock& SystemClock();

}  // namespace roamsync
