/*
 * Starts, waits for and finds the converter on POSIX. StartProcess spawns argv[0] by search path,
 * with stdin, stdout and stderr opened on /dev/null. WaitProcess polls the child every 5 ms until
 * it exits or the deadline passes, then kills and reaps it. ProgramOnPath walks PATH one folder at
 * a time.
 */
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "navdata/converter_process.h"

extern char** environ;

namespace roamsync {

std::optional<ChildProcess> StartProcess(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::nullopt;
  std::vector<char*> args;
  // The spawn call takes non-const pointers. The strings stay owned by argv, which outlives the
  // call.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The converter's chatter is not ours to show; its input and output go nowhere.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  // posix_spawnp reports failure through its return value, not through errno.
  const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::nullopt;
  return ChildProcess{pid};
}

int WaitProcess(ChildProcess child, unsigned timeout_ms) {
  const auto pid = static_cast<pid_t>(child.id);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (true) {
    int status = 0;
    // With WNOHANG a running child gives 0. A negative result, such as ECHILD, means there is no
    // such child to wait for.
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // A child ended by a signal gives -1.
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) {
      // The blocking waitpid reaps the killed child, so no zombie is left behind.
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool ProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream folders(path);
  for (std::string folder; std::getline(folders, folder, ':');) {
    // Empty entries are skipped. For example, PATH=/usr/bin::/bin checks only /usr/bin/name and
    // /bin/name.
    if (!folder.empty() && access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

}  // namespace roamsync
