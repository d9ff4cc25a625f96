#pragma once
// Runs the real roamsync-sim in a private port-map folder and waits for its ready line.
#include <sys/types.h>

#include <string>
#include <vector>

namespace roamsync::testing {

class SimProcess {
 public:
  // Starts roamsync-sim --ports-dir <folder> --com <com> plus the given arguments, and waits
  // (up to 10 s) for "ready COM<com> <path>". ok() tells whether it came. With run_as it runs
  // as that user (nobody: the user nobody and the group nogroup, no other groups).
  SimProcess(const std::string& ports_dir, int com, const std::vector<std::string>& arguments,
             const std::string& run_as = {});
  ~SimProcess();
  SimProcess(const SimProcess&) = delete;
  SimProcess& operator=(const SimProcess&) = delete;

  bool ok() const { return !slave_path_.empty(); }
  const std::string& slave_path() const { return slave_path_; }
  std::string port_link() const;  // <ports-dir>/COM<n>

  // The next line the simulator prints, waiting up to timeout_ms; empty when none came.
  std::string NextLine(int timeout_ms = 5000);
  // Sends SIGTERM and waits for the exit; returns the exit status (-1 if it had to be killed).
  int Stop();
  // Waits for the process to end by itself; returns its exit status or -1 on time-out.
  int WaitExit(int timeout_ms);

 private:
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  std::string buffered_;
  std::string ports_dir_;
  int com_;
  std::string slave_path_;
};

// A fresh, empty folder under the temporary directory, removed with the object.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace roamsync::testing
