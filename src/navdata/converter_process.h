#pragma once
// Starting the converter as a child process with an argument vector: no shell ever sees a
// file name, so quotes, $(...), semicolons and blanks reach the child as they are.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace roamsync {

struct ChildProcess {
  std::intptr_t id = -1;  // a pid, or a process handle
};

// Starts argv[0], looked up on the search path. None when it cannot be started.
std::optional<ChildProcess> StartProcess(const std::vector<std::string>& argv);
// Waits for the child at most timeout_ms; kills it when the time runs out. Returns its exit
// status, or -1 when it had to be killed or did not exit normally.
int WaitProcess(ChildProcess child, unsigned timeout_ms);
// True when a program of that name is on the search path.
bool ProgramOnPath(const std::string& name);

}  // namespace roamsync
