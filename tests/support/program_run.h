#pragma once
// Runs one of our programs as a user would, with its own environment, and collects what it
// printed (standard output and standard error together) and how it ended.
#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace roamsync::testing {

struct ProgramOptions {
  std::map<std::string, std::string> environment;  // set on top of the test's own
  std::optional<long> file_size_limit;              // bytes; writes beyond fail as on a full disk
  std::optional<std::string> run_as;                // a user name: run unprivileged (setpriv)
  std::optional<std::string> working_directory;     // where it starts (the test's own folder by default)
};

// The arguments that run a program as another user with setpriv: its user id, its group
// (nogroup for nobody) and no other groups, as an ordinary user has.
std::vector<std::string> AsUser(const std::string& user);

class RunningProgram {
 public:
  RunningProgram(const std::vector<std::string>& argv, const ProgramOptions& options);
  ~RunningProgram();
  RunningProgram(const RunningProgram&) = delete;
  RunningProgram& operator=(const RunningProgram&) = delete;

  // Whether it has ended; collects its output meanwhile.
  bool Finished();
  // Waits for the end (killing it after timeout_ms) and returns its exit status, -1 when it
  // was killed or ended by a signal.
  int Wait(int timeout_ms);
  // Sends a signal, as a terminal's Ctrl-C (SIGINT) or a shutdown (SIGTERM) would.
  void Signal(int signal_number);
  const std::string& output() const { return output_; }
  std::chrono::steady_clock::time_point ended() const { return ended_; }

 private:
  void Collect(int wait_ms);

  pid_t pid_ = -1;
  int output_fd_ = -1;
  int status_ = -1;
  bool finished_ = false;
  std::string output_;
  std::chrono::steady_clock::time_point ended_{};
};

}  // namespace roamsync::testing
