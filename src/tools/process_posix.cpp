#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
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
  result.error_number = error;
  return result;
}

class PosixChild final : public ChildProcess {
 public:
  explicit PosixChild(pid_t pid) : pid_(pid) {}
  ~PosixChild() override {
    // A child nobody waited for is not left behind as a zombie or running on.
    if (!result_) Wait(0, {}, {});
  }

  ProcessResult Wait(std::uint64_t deadline_ms, const IdleHook& idle, const StopHook& stop) override {
    while (!result_) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        result_ = FromStatus(status);
        // Whatever it started and left running goes too: a straggler could still write into
        // the file the caller is about to discard or move into place.
        kill(-pid_, SIGKILL);
        break;
      }
      if (done < 0 && errno != EINTR) {
        result_ = NotStarted("waiting for it", errno);
        break;
      }
      const bool stopped = stop && stop();
      if (stopped || SystemClock().NowMs() >= deadline_ms) {
        // The child leads its own process group: whatever it started goes with it.
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        result_ = ProcessResult{stopped ? ProcessOutcome::kStopped : ProcessOutcome::kTimedOut, -1, SIGKILL, {}};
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

// The program argv[0] names: as it is when it names a folder, else the first executable of
// that name on the search path. Empty when there is none.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string folders = path ? path : "/usr/bin:/bin";
  std::size_t from = 0;
  while (from <= folders.size()) {
    const std::size_t colon = std::min(folders.find(':', from), folders.size());
    const std::string folder = colon > from ? folders.substr(from, colon - from) : ".";
    const std::string candidate = folder + "/" + name;
    // As the shell looks: a folder or other non-file of that name is passed over.
    struct stat info {};
    if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    from = colon + 1;
  }
  return {};
}
}  // namespace

std::unique_ptr<ChildProcess> StartProcess(const ProcessRequest& request) {
  if (request.argv.empty()) return FinishedProcess(NotStarted({}, EINVAL));
  // Everything is made ready before the fork: between fork and exec the child may only make
  // system calls.
  const std::string program = FindProgram(request.argv[0]);
  if (program.empty()) return FinishedProcess(NotStarted({}, ENOENT));
  int out_fd = -1;
  if (request.stdout_file) {
    out_fd = open(request.stdout_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out_fd < 0) return FinishedProcess(NotStarted(*request.stdout_file, errno));
  }
  const int null_fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  int exec_report[2] = {-1, -1};  // carries errno when exec fails; closed by a successful exec
  if (null_fd < 0 || pipe2(exec_report, O_CLOEXEC) != 0) {
    const int error = errno;
    for (const int fd : {out_fd, null_fd}) {
      if (fd >= 0) close(fd);
    }
    return FinishedProcess(NotStarted({}, error));
  }
  std::vector<char*> args;
  for (const auto& a : request.argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  sigset_t none;
  sigemptyset(&none);
  const pid_t parent = getpid();

  const pid_t pid = fork();
  if (pid == 0) {
    // Its own process group, so a time-out stops everything it started; and it dies with us,
    // however we end, rather than writing on after nobody waits for it.
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    dup2(null_fd, STDIN_FILENO);
    dup2(out_fd >= 0 ? out_fd : null_fd, STDOUT_FILENO);
    dup2(out_fd >= 0 && request.stderr_with_stdout ? out_fd : null_fd, STDERR_FILENO);
    sigprocmask(SIG_SETMASK, &none, nullptr);  // none of the signals we block for ourselves
    execve(program.c_str(), args.data(), environ);
    const int error = errno;
    if (write(exec_report[1], &error, sizeof(error)) < 0) _exit(126);
    _exit(127);
  }
  const int fork_error = errno;
  close(exec_report[1]);
  for (const int fd : {out_fd, null_fd}) {
    if (fd >= 0) close(fd);
  }
  if (pid < 0) {
    close(exec_report[0]);
    return FinishedProcess(NotStarted({}, fork_error));
  }
  int exec_error = 0;
  ssize_t got = 0;
  do {
    got = read(exec_report[0], &exec_error, sizeof(exec_error));
  } while (got < 0 && errno == EINTR);
  close(exec_report[0]);
  if (got == static_cast<ssize_t>(sizeof(exec_error))) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return FinishedProcess(NotStarted({}, exec_error));
  }
  return std::make_unique<PosixChild>(pid);
}

std::string OwnExecutableFolder() {
  std::error_code ec;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

namespace {
std::string ProcessName(const std::string& pid) {
  std::ifstream comm("/proc/" + pid + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// The parent of a process: the fourth field of /proc/<pid>/stat, after the name in parentheses.
std::string ParentOf(const std::string& pid) {
  std::ifstream stat_file("/proc/" + pid + "/stat");
  std::string line;
  std::getline(stat_file, line);
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return {};
  std::istringstream rest(line.substr(close + 1));
  std::string state, parent;
  rest >> state >> parent;
  return parent;
}
}  // namespace

int KillProcessByName(const std::string& name, const std::vector<std::string>& spare_children_of) {
  if (name.empty() || name.size() > 260) return 632;
  // /proc/<pid>/comm holds at most 15 characters of the name; the owner of the entry is the
  // process's user. Only this user's processes are candidates.
  const std::string wanted = name.substr(0, 15);
  const uid_t me = getuid();
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string pid_text = entry.path().filename().string();
    if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(pid_text));
    if (pid == getpid()) continue;
    struct stat owner {};
    if (stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != me) continue;
    if (ProcessName(pid_text) != wanted) continue;
    const std::string parent = ProcessName(ParentOf(pid_text));
    if (std::find(spare_children_of.begin(), spare_children_of.end(), parent) != spare_children_of.end()) continue;
    return kill(pid, SIGKILL) == 0 ? 0 : 604;
  }
  return 603;
}

}  // namespace roamsync
