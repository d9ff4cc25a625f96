#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "link/clock.h"
#include "tools/process.h"

extern char** environ;

namespace roamsync {

namespace {
constexpr unsigned kPollPauseMs = 5;

ProcessResult NotStarted(const std::string& what, int error) {
  ProcessResult result;
  result.outcome = ProcessOutcome::kCouldNotStart;
  result.reason = (what.empty() ? "" : what + ": ") + std::strerror(error);
  return result;
}

class FinishedChild final : public ChildProcess {
 public:
  explicit FinishedChild(ProcessResult result) : result_(std::move(result)) {}
  ProcessResult Wait(std::uint64_t, const IdleHook&) override { return result_; }

 private:
  ProcessResult result_;
};

class PosixChild final : public ChildProcess {
 public:
  explicit PosixChild(pid_t pid) : pid_(pid) {}
  ~PosixChild() override {
    // A child nobody waited for is not left behind as a zombie or running on.
    if (!result_) Wait(0, {});
  }

  ProcessResult Wait(std::uint64_t deadline_ms, const IdleHook& idle) override {
    while (!result_) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        result_ = FromStatus(status);
        break;
      }
      if (done < 0 && errno != EINTR) {
        result_ = NotStarted("waiting for it", errno);
        break;
      }
      if (SystemClock().NowMs() >= deadline_ms) {
        // The child leads its own process group: whatever it started goes with it.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        result_ = ProcessResult{ProcessOutcome::kTimedOut, -1, SIGKILL, {}};
        break;
      }
      if (idle) idle();
      std::this_thread::sleep_for(std::chrono::milliseconds(kPollPauseMs));
    }
    return *result_;
  }

 private:
  static ProcessResult FromStatus(int status) {
    if (WIFEXITED(status)) return {ProcessOutcome::kExited, WEXITSTATUS(status), 0, {}};
    return {ProcessOutcome::kSignalled, -1, WIFSIGNALED(status) ? WTERMSIG(status) : 0, {}};
  }

  pid_t pid_;
  std::optional<ProcessResult> result_;
};

// File actions and attributes that free themselves.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
};
}  // namespace

std::unique_ptr<ChildProcess> StartProcess(const ProcessRequest& request) {
  if (request.argv.empty()) return std::make_unique<FinishedChild>(NotStarted({}, EINVAL));
  int out_fd = -1;
  if (request.stdout_file) {
    out_fd = open(request.stdout_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out_fd < 0) return std::make_unique<FinishedChild>(NotStarted(*request.stdout_file, errno));
  }
  std::vector<char*> args;
  for (const auto& a : request.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  if (out_fd >= 0) {
    posix_spawn_file_actions_adddup2(&setup.actions, out_fd, STDOUT_FILENO);
  } else {
    posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // Its own process group, so a time-out can stop everything it started; no signals blocked,
  // whatever the caller blocks for itself.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setpgroup(&setup.attributes, 0);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);

  pid_t pid = -1;
  const int error = posix_spawnp(&pid, args[0], &setup.actions, &setup.attributes, args.data(), environ);
  if (out_fd >= 0) close(out_fd);
  if (error != 0) return std::make_unique<FinishedChild>(NotStarted({}, error));
  return std::make_unique<PosixChild>(pid);
}

}  // namespace roamsync
