/*
 * Runs the simulator as a child whose standard output comes back through a pipe, reading lines
 * from it to learn the port path and tracking the child until it is reaped. The constructor waits
 * for the ready line and stores its tail as slave_path_. NextLine keeps partial output buffered
 * between calls. Stop and WaitExit set pid_ to -1 once the child is reaped, so later calls and the
 * destructor do nothing. TempFolder creates a unique directory and removes it with everything
 * inside.
 */
#include "support/sim_process.h"

#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/program_run.h"

namespace roamsync::testing {

SimProcess::SimProcess(const std::string& ports_dir, int com, const std::vector<std::string>& arguments,
                       const std::string& run_as)
    : ports_dir_(ports_dir), com_(com) {
  std::vector<std::string> args;
  if (!run_as.empty()) args = AsUser(run_as);
  for (const std::string& a : {std::string(ROAMSYNC_SIM_PATH), std::string("--ports-dir"), ports_dir,
                               std::string("--com"), std::to_string(com)}) {
    args.push_back(a);
  }
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    // Only async-signal-safe calls between fork and exec. The simulator ends with the test
    // process, even when that dies without stopping it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // Only standard output is redirected; standard error and input stay shared with the test
    // process.
    dup2(pipe_fds[1], STDOUT_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  stdout_fd_ = pipe_fds[0];
  // After a failed fork no ready line is read, so ok() stays false.
  if (pid_ < 0) return;
  const std::string line = NextLine(10000);
  const std::string expected = "ready COM" + std::to_string(com) + " ";
  // For com 3 the line "ready COM3 /dev/pts/5" yields slave_path_ "/dev/pts/5"; any other first
  // line, or none within 10 s, leaves it empty.
  if (line.rfind(expected, 0) == 0) slave_path_ = line.substr(expected.size());
}

SimProcess::~SimProcess() {
  Stop();
  if (stdout_fd_ >= 0) close(stdout_fd_);
}

std::string SimProcess::port_link() const { return ports_dir_ + "/COM" + std::to_string(com_); }

std::string SimProcess::NextLine(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    const auto newline = buffered_.find('\n');
    if (newline != std::string::npos) {
      std::string line = buffered_.substr(0, newline);
      buffered_.erase(0, newline + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // An empty string stands for time-out, a closed pipe or a read error alike, so callers cannot
    // tell them apart.
    if (left.count() <= 0 || stdout_fd_ < 0) return {};
    pollfd pfd{stdout_fd_, POLLIN, 0};
    if (poll(&pfd, 1, static_cast<int>(left.count())) <= 0) return {};
    char chunk[512];
    const ssize_t n = read(stdout_fd_, chunk, sizeof(chunk));
    if (n <= 0) return {};
    buffered_.append(chunk, static_cast<std::size_t>(n));
  }
}

int SimProcess::WaitExit(int timeout_ms) {
  if (pid_ < 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // On time-out pid_ is kept, so Stop can still kill the child.
  return -1;
}

int SimProcess::Stop() {
  if (pid_ < 0) return -1;
  kill(pid_, SIGTERM);
  const int status = WaitExit(10000);
  if (pid_ >= 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  return status;
}

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "roamsync-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place; on failure path_ stays empty and the destructor removes
  // nothing.
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

}  // namespace roamsync::testing
