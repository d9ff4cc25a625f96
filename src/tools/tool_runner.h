#pragma once
// Running the companion tool: the tool started with an argument vector (no shell), its standard
// output captured in the redirection file iRESCOM<n>, a time limit with 8 s of grace, the
// progress gauge and the elapsed-time counter kept moving, and one result code for the run.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ui/ui.h"

namespace roamsync {

inline constexpr std::size_t kToolOutputSize = 2560;  // the capture keeps 2559 bytes
inline constexpr unsigned kToolGraceSeconds = 8;
inline constexpr std::uint8_t kToolTimedOut = 243;  // ERROR_CMD_TIMEOUT
inline constexpr std::uint8_t kToolNoStatus = 139;  // ERROR_CMD_FAILED
inline constexpr std::string_view kToolName = "rsx";

// The companion tool's side of one program, owned by its main.
struct ToolContext {
  std::string startup_directory;  // the current folder when the program started
  std::string tool;               // the tool's path, or its bare name to be found on PATH
  std::string output;             // ToolOutput: what the latest run printed, at most 2559 bytes
  std::string version;            // the tool's version, asked once ("About") and kept
  // Where the redirection file goes when the startup folder takes no files (said once).
  std::string fallback_folder;
  bool fallback_said = false;
};

// Where the tool is: beside this program's own executable, then in the startup folder, then
// (the bare name) on PATH.
std::string FindCompanionTool(const std::string& own_folder, const std::string& startup_directory);
// The folder for the redirection file when the startup folder is not writable:
// $XDG_CACHE_HOME/roamsync, else ~/.cache/roamsync.
std::string ToolCacheFolder(const char* xdg_cache_home, const char* home);

// The name of a tool's exit code ("CMD_SUCCESS", "ERROR_PORT", ..., "UNDEF ERROR").
std::string_view ToolErrorName(int code);

struct ToolRun {
  std::uint8_t code = 0;  // 0 success; the tool's status, 243 time-out, 139 no status, or errno
  bool cancelled = false;  // the person stopped the command: the tool was ended
};

// Runs the tool with these arguments. shown is the command line as the log shows it (after the
// tool's name); port is the COM number the redirection file is named after. A run whose code is
// not 0 shows what the tool printed in a box and in the log.
ToolRun RunToolCommand(ToolContext& tool, Ui& ui, const std::vector<std::string>& arguments, const std::string& shown,
                       unsigned limit_seconds, int port);

}  // namespace roamsync
