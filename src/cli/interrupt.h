#pragma once
// Ctrl-C (and a hang-up or a polite kill, SIGHUP and SIGTERM) as a request to stop the running
// command at its next step, instead of the end of the program in the middle of a step (a
// half-read reply, a temporary file not yet cleaned away, a receiver left in the middle of an
// exchange). While an InterruptWatch lives, these signals are held back and only noted; the
// command's waits ask Requested() and wind down, and the program exits 128 + the signal's
// number (130 for Ctrl-C), as a shell expects of a program a signal ended.
#include <optional>
#include <string>

namespace roamsync {

class InterruptWatch {
 public:
  InterruptWatch();
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

  // True once an interrupt has come since the watch began (and from then on).
  bool Requested();
  // 128 + the number of the first signal taken (130 when none was).
  int ExitStatus() const { return 128 + signal_; }

  // A line typed on standard input, without its line break; none when the input ends or an
  // interrupt comes first.
  std::optional<std::string> ReadLine();

 private:
  bool requested_ = false;
  bool active_ = false;
  int signal_ = 2;  // SIGINT
};

}  // namespace roamsync
