#pragma once
// What a program does while one of its commands waits (for a reply, through a fixed pause, for
// the reader thread to stop, for a child program): the window keeps painting and reacting, the
// terminal redraws its progress bar, and either may ask the command to stop. The link calls
// these hooks; it knows nothing of windows or terminals.
#include <chrono>
#include <cstdint>
#include <future>
#include <utility>

namespace roamsync {

// Longest stretch a waiting command goes without calling Idle.
inline constexpr unsigned kIdleIntervalMs = 20;

class Waiting {
 public:
  virtual ~Waiting() = default;
  // Called at least every kIdleIntervalMs while a command waits. May run other handlers of the
  // program (which find it busy and do nothing).
  virtual void Idle() {}
  // True once the person has asked the running command to stop (Esc, Ctrl-C). A read step
  // stops waiting at once; an erase or a write step is always waited for to its end.
  virtual bool CancelRequested() const { return false; }
};

// Waiting that does nothing and is never cancelled: for tests and tools without a person.
Waiting& NoWaiting();

// Sleeps for the whole time, in slices of at most kIdleIntervalMs with Idle after each. The
// pause is part of a protocol step, so a cancel request does not shorten it.
void PauseMs(Waiting& waiting, unsigned milliseconds);

// Runs a piece of work that touches nothing but its own data (formatting a file's text,
// writing and syncing a file) on a thread of its own, calling Idle every kIdleIntervalMs until
// it is done, and returns its result. The command itself stays on the calling thread; only the
// work that would otherwise hold it for long goes aside.
template <typename Work>
auto RunWhileIdle(Waiting& waiting, Work&& work) -> decltype(work()) {
  auto done = std::async(std::launch::async, std::forward<Work>(work));
  while (done.wait_for(std::chrono::milliseconds(kIdleIntervalMs)) != std::future_status::ready) waiting.Idle();
  // Once more at the end: several short pieces in a row must not add up to a long silence.
  waiting.Idle();
  return done.get();
}

}  // namespace roamsync
