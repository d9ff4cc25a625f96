#pragma once
// Starting other programs (gpsbabel, the companion tool, viewers) and waiting for them.
// Contract:
//   - argv goes to the child as it is: no shell ever sees it, so quotes, $(...), semicolons
//     and blanks in file names reach the child unchanged, each argument whole.
//   - argv[0] without a folder is looked up on the search path.
//   - standard input is empty; standard output goes into stdout_file when one is given (it is
//     created or emptied), else nowhere; standard error goes nowhere, or with standard output
//     when asked.
//   - a child still running at the time limit is killed with everything it started, and the
//     result says so; 0 means no limit.
//   - while waiting, idle() is called at least every 20 ms (the window pumps its messages).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/waiting.h"  // kIdleIntervalMs: how often a waiting caller hears from the runner at the least

namespace roamsync {

struct ProcessRequest {
  std::vector<std::string> argv;
  std::optional<std::string> stdout_file;
  unsigned time_limit_ms = 0;
  bool stderr_with_stdout = false;  // standard error goes into stdout_file too
};

enum class ProcessOutcome : std::uint8_t {
  kExited,         // ran to its end; exit_status holds its status
  kSignalled,      // ended by a signal it did not catch (a crash); signal holds it
  kCouldNotStart,  // not found, not executable, or the output file could not be made
  kTimedOut,       // killed at the time limit
  kStopped,        // killed because the caller's command was cancelled
};

struct ProcessResult {
  ProcessOutcome outcome = ProcessOutcome::kCouldNotStart;
  int exit_status = -1;
  int signal = 0;
  std::string reason;  // why it could not start, in the system's words
  int error_number = 0;  // and the system's number for it

  bool Succeeded() const { return outcome == ProcessOutcome::kExited && exit_status == 0; }
  // What happened, to follow the program's name: "ended with exit status 1", "was killed by
  // signal 11", "could not be started (No such file or directory)", "did not finish within
  // 60 s and was stopped".
  std::string Describe(unsigned time_limit_ms) const;
};

using IdleHook = std::function<void()>;
// Asked while waiting: true stops the child at once (the person cancelled the command).
using StopHook = std::function<bool()>;

// A started child. Several may run at once; each is waited for on its own.
class ChildProcess {
 public:
  virtual ~ChildProcess() = default;
  // Waits until the child ends or deadline_ms (on SystemClock) passes; at the deadline, or as
  // soon as stop says so, it is killed. Calls idle meanwhile. Returns the result; a second
  // call returns it again.
  virtual ProcessResult Wait(std::uint64_t deadline_ms, const IdleHook& idle, const StopHook& stop = {}) = 0;
};

// A child that has already ended with this result (one that could not start, say); the
// platform files hand it out so callers handle one kind of child.
std::unique_ptr<ChildProcess> FinishedProcess(ProcessResult result);

// Starts a child. A child that could not start is returned as well, already finished with
// kCouldNotStart, so callers handle one kind of result.
std::unique_ptr<ChildProcess> StartProcess(const ProcessRequest& request);

// Starts a child and waits for it within its time limit.
ProcessResult RunProcess(const ProcessRequest& request, const IdleHook& idle);

// The folder of this program's own executable; empty when it cannot be told.
std::string OwnExecutableFolder();

// Ends the first running process of this name that belongs to the user running this program
// (processes of other users are never touched) and is not the child of a running program named
// in spare_children_of (another window's tool at work is no leftover). 0 when one was ended, 603
// when none runs, 604 when it could not be ended, 632 for a name that is empty or longer than 260.
int KillProcessByName(const std::string& name, const std::vector<std::string>& spare_children_of = {});

}  // namespace roamsync
