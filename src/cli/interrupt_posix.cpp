#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "cli/interrupt.h"

namespace roamsync {

namespace {
constexpr int kPollMs = 20;

sigset_t InterruptSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}
}  // namespace

InterruptWatch::InterruptWatch() {
  // Held back in this thread and every thread it starts later (the port reader, the file
  // work), so a signal stays pending until Requested() takes it. Child programs get it unblocked again.
  const sigset_t set = InterruptSet();
  active_ = pthread_sigmask(SIG_BLOCK, &set, nullptr) == 0;
}

InterruptWatch::~InterruptWatch() {
  if (!active_) return;
  // A signal noted but not taken yet is taken now rather than ending the program here.
  const sigset_t set = InterruptSet();
  const timespec none{0, 0};
  while (sigtimedwait(&set, nullptr, &none) > 0) {
  }
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

bool InterruptWatch::Requested() {
  if (requested_ || !active_) return requested_;
  const sigset_t set = InterruptSet();
  sigset_t pending;
  if (sigpending(&pending) != 0) return false;
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    if (sigismember(&pending, signal_number) != 1) continue;
    const timespec none{0, 0};
    const int taken = sigtimedwait(&set, nullptr, &none);
    signal_ = taken > 0 ? taken : signal_number;
    requested_ = true;
    break;
  }
  return requested_;
}

std::optional<std::string> InterruptWatch::ReadLine() {
  std::string line;
  while (!Requested()) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    const int ready = poll(&input, 1, kPollMs);
    if (ready < 0 && errno != EINTR) return std::nullopt;
    if (ready <= 0) continue;
    char c = 0;
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return line.empty() ? std::nullopt : std::optional<std::string>(line);
    if (c == '\n') return line;
    line += c;
  }
  return std::nullopt;
}

}  // namespace roamsync
