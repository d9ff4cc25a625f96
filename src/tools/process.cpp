// The parts of the process runner that are the same on every platform.
#include "link/clock.h"
#include "tools/process.h"

namespace roamsync {

std::string ProcessResult::Describe(unsigned time_limit_ms) const {
  switch (outcome) {
    case ProcessOutcome::kExited: return "ended with exit status " + std::to_string(exit_status);
    case ProcessOutcome::kSignalled: return "was killed by signal " + std::to_string(signal);
    case ProcessOutcome::kCouldNotStart: return "could not be started (" + reason + ")";
    case ProcessOutcome::kTimedOut:
      // Rounds the limit up to whole seconds, so it is never shown shorter than it was: 60000 ms
      // gives 60 s, 60001 ms gives 61 s.
      return "did not finish within " + std::to_string((time_limit_ms + 999) / 1000) + " s and was stopped";
    case ProcessOutcome::kStopped: return "was stopped: the command was cancelled";
  }
  // Reached only for an outcome value outside the listed ones.
  return "unknown";
}

namespace {
class FinishedChild final : public ChildProcess {
 public:
  explicit FinishedChild(ProcessResult result) : result_(std::move(result)) {}
  // Ignores the deadline and both hooks and returns the stored result at once.
  ProcessResult Wait(std::uint64_t, const IdleHook&, const StopHook&) override { return result_; }

 private:
  ProcessResult result_;
};
}  // namespace

std::unique_ptr<ChildProcess> FinishedProcess(ProcessResult result) {
  return std::make_unique<FinishedChild>(std::move(result));
}

ProcessResult RunProcess(const ProcessRequest& request, const IdleHook& idle) {
  // A limit of 0 becomes UINT64_MAX, a deadline the clock never reaches, so only the child's own
  // end finishes the wait.
  const std::uint64_t deadline =
      request.time_limit_ms == 0 ? UINT64_MAX : SystemClock().NowMs() + request.time_limit_ms;
  // No stop hook is given, so the result is never kStopped.
  return StartProcess(request)->Wait(deadline, idle);
}

}  // namespace roamsync
