/*
 * Starts a program in a forked child and lets a test watch, signal and reap it. The constructor
 * builds the arguments and the merged environment before forking. The arguments are prefixed with
 * setpriv's when run_as is set. The child writes standard output and standard error into one pipe.
 * Finished reads that pipe a chunk at a time and reaps without blocking, then reads to end of file
 * so output() is complete. Wait repeats Finished until its deadline and then kills; the destructor
 * kills a child never reaped.
 */
#include "support/program_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace roamsync::testing {

std::vector<std::string> AsUser(const std::string& user) {
  // The trailing "--" ends setpriv's options, so the program's own arguments that follow are not
  // read as setpriv's.
  return {"/usr/bin/setpriv", "--reuid=" + user, "--regid=" + std::string(user == "nobody" ? "nogroup" : user),
          "--clear-groups", "--"};
}

RunningProgram::RunningProgram(const std::vector<std::string>& argv, const ProgramOptions& options) {
  std::vector<std::string> args;
  if (options.run_as) args = AsUser(*options.run_as);
  args.insert(args.end(), argv.begin(), argv.end());
  std::vector<char*> pointers;
  for (auto& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  std::vector<std::string> environment;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    // The name is the text before the first '='; an inherited entry whose name options.environment
    // also sets is dropped, so HOME=/a inherited and HOME=/b from options leave only HOME=/b.
    if (options.environment.count(entry.substr(0, entry.find('='))) == 0) environment.push_back(entry);
  }
  for (const auto& [name, value] : options.environment) environment.push_back(name + "=" + value);
  std::vector<char*> env_pointers;
  for (auto& e : environment) env_pointers.push_back(e.data());
  env_pointers.push_back(nullptr);

  int pipe_fds[2];
  // On failure pid_ stays -1, so Finished returns true and Wait returns -1.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    dup2(pipe_fds[1], STDOUT_FILENO);
    dup2(pipe_fds[1], STDERR_FILENO);
    const int null_fd = open("/dev/null", O_RDONLY);
    dup2(null_fd, STDIN_FILENO);
    if (options.working_directory && chdir(options.working_directory->c_str()) != 0) _exit(126);
    if (options.file_size_limit) {
      // Writes past the limit then fail with EFBIG instead of killing the program.
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(*options.file_size_limit), static_cast<rlim_t>(*options.file_size_limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    execvpe(pointers[0], pointers.data(), env_pointers.data());
    _exit(127);
  }
  // The parent drops its write end so a read reaches end of file once the child's copies close;
  // O_CLOEXEC means that, of the pipe, only the dup2'd standard output and error stay open across
  // exec.
  close(pipe_fds[1]);
  output_fd_ = pipe_fds[0];
}

RunningProgram::~RunningProgram() {
  if (!finished_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (output_fd_ >= 0) close(output_fd_);
}

void RunningProgram::Signal(int signal_number) {
  if (!finished_ && pid_ > 0) kill(pid_, signal_number);
}

void RunningProgram::Collect(int wait_ms) {
  if (output_fd_ < 0) return;
  pollfd pfd{output_fd_, POLLIN, 0};
  if (poll(&pfd, 1, wait_ms) <= 0) return;
  char chunk[4096];
  const ssize_t n = read(output_fd_, chunk, sizeof(chunk));
  if (n > 0) output_.append(chunk, static_cast<std::size_t>(n));
  if (n == 0) {
    close(output_fd_);
    output_fd_ = -1;
  }
}

bool RunningProgram::Finished() {
  if (finished_ || pid_ <= 0) return true;
  Collect(10);
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    ended_ = std::chrono::steady_clock::now();
    finished_ = true;
    // A child ended by a signal reports -1.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    while (output_fd_ >= 0) Collect(100);
  }
  return finished_;
}

int RunningProgram::Wait(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!Finished()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      finished_ = true;
      status_ = -1;
      ended_ = std::chrono::steady_clock::now();
    }
  }
  return status_;
}

}  // namespace roamsync::testing
