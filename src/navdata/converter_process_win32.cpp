// Win32 converter launch. Kept compiling in principle; Linux is what runs and is tested.
#include <windows.h>

#include "navdata/converter_process.h"

namespace roamsync {

namespace {
// One command-line argument quoted so CommandLineToArgvW gives it back unchanged.
std::string Quoted(const std::string& argument) {
  std::string out = "\"";
  std::size_t backslashes = 0;
  // Backslashes are held back until the next character is known. Before a quote they are doubled,
  // and one more escapes the quote; before anything else they are kept as they are. For example,
  // a\"b becomes "a\\\"b".
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  return out + "\"";
}
}  // namespace

std::optional<ChildProcess> StartProcess(const std::vector<std::string>& argv) {
  if (argv.empty()) return std::nullopt;
  std::string command_line;
  for (const auto& a : argv) command_line += (command_line.empty() ? "" : " ") + Quoted(a);
  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = SW_HIDE;
  PROCESS_INFORMATION process{};
  // CreateProcessA may write into the command line, so it gets the string's writable buffer. A
  // null application name makes Windows take the program from the first quoted token.
  if (!CreateProcessA(nullptr, command_line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process)) {
    return std::nullopt;
  }
  // Only the process handle is kept; WaitProcess closes it.
  CloseHandle(process.hThread);
  return ChildProcess{reinterpret_cast<std::intptr_t>(process.hProcess)};
}

int WaitProcess(ChildProcess child, unsigned timeout_ms) {
  const auto handle = reinterpret_cast<HANDLE>(child.id);
  int status = -1;
  if (WaitForSingleObject(handle, timeout_ms) == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (GetExitCodeProcess(handle, &code)) status = static_cast<int>(code);
  } else {
    // After a time-out the child is ended with code 1, and status stays -1. The handle is closed
    // on both paths, so a child can be waited for only once.
    TerminateProcess(handle, 1);
  }
  CloseHandle(handle);
  return status;
}

bool ProgramOnPath(const std::string& name) {
  char found[MAX_PATH];
  // A null path searches Windows' standard folders. ".exe" is added only when the name has no
  // extension.
  return SearchPathA(nullptr, name.c_str(), ".exe", MAX_PATH, found, nullptr) != 0;
}

}  // namespace roamsync
