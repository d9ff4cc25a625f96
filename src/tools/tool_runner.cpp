/*
 * Runs the companion tool for one command and turns how it ended into a single result code.
 * RunToolCommand picks the redirection file through RedirectionFile and hands the argument vector
 * to StartProcess. While it waits on the child, the idle hook moves the gauge one step per 100 ms
 * and the stop hook asks the Ui about cancellation. CodeOf folds the process result into the code,
 * FinishGauge runs the gauge to its end or drops it, and the captured output is read back into the
 * ToolContext. FindCompanionTool, ToolCacheFolder and ToolErrorName are lookups used around a run.
 */
#include "tools/tool_runner.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <utility>

#include "link/clock.h"
#include "link/waiting.h"
#include "tools/process.h"

namespace roamsync {

namespace {
namespace fs = std::filesystem;

// With kToolGraceSeconds, a 60 s limit gives (60 + 8) * 10 = 680 steps.
constexpr unsigned kPollMs = 100;  // one step of the gauge and one tenth of the elapsed-time counter
constexpr unsigned kFinishPauseMs = 10;

// The tool's exit codes and their names, searched in order by ToolErrorName.
constexpr std::array<std::pair<int, std::string_view>, 31> kErrorNames = {{
    {0, "CMD_SUCCESS"}, {1, "ERROR_PORT"}, {2, "ERROR_FILE"}, {3, "ERROR_INVALID_CMD"}, {4, "ERROR_PARM_NUM"},
    {128, "ERROR_SESSION_FAILED"}, {129, "ERROR_OPEN_PORT_FAILED"}, {130, "ERROR_CREATE_FILE_FAILED"},
    {131, "ERROR_FILE_EXISTED"}, {132, "ERROR_TRACKLEN"}, {133, "ERROR_FIRMWARE_OBSOLETE"},
    {134, "ERROR_NO_DEVICE_DETECTED"}, {135, "ERROR_QUERY_CONFIG"}, {136, "ERROR_READ_LEN"}, {137, "ERROR_WRITE_LEN"},
    {138, "ERROR_FILE_LEN"}, {139, "ERROR_CMD_FAILED"}, {140, "ERROR_FILE_OPEN"}, {141, "ERROR_DEL_WPT_NOT_ALLOW"},
    {142, "ERROR_DEL_WAYPOINT"}, {143, "ERROR_DEL_ROUTE"}, {144, "ERROR_DEL_TRACK"}, {145, "ERROR_NULL_WAYPOINT"},
    {146, "ERROR_NULL_ROUTE"}, {147, "ERROR_NULL_TRACK"}, {148, "ERROR_NAME"}, {149, "ERROR_NUM"},
    {150, "ERROR_FORMAT"}, {151, "ERROR_UPLOAD"}, {152, "ERROR_FILE_EXIST"}, {243, "ERROR_CMD_TIMEOUT"},
}};

// Only a regular file counts, so a folder of the tool's name is passed over.
bool IsProgram(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Whether a file can be made at path (it is removed again).
bool CanCreate(const fs::path& path) {
  { std::ofstream probe(path, std::ios::binary | std::ios::app); if (!probe) return false; }
  // Append mode creates the file without emptying one that exists; the caller removes it.
  return true;
}

// The redirection file of a run: in the startup folder, or the cache folder when that one
// takes no files. Any earlier one is removed first.
fs::path RedirectionFile(ToolContext& tool, Ui& ui, const std::string& name) {
  std::error_code ec;
  fs::path path = fs::path(tool.startup_directory) / name;
  // An earlier run's file is removed first, so that its output is never read back as this run's.
  fs::remove(path, ec);
  if (CanCreate(path)) {
    // The probe file is removed again, so a run that never starts leaves no file to read.
    fs::remove(path, ec);
    return path;
  }
  // Failure is ignored here; if the file then cannot be made, the run ends as kCouldNotStart
  // naming it.
  fs::create_directories(tool.fallback_folder, ec);
  // The switch to the fallback folder is logged once per ToolContext.
  if (!tool.fallback_said) {
    ui.LogMessage("The companion tool's output goes to " + tool.fallback_folder + ": " + tool.startup_directory +
                  " takes no files");
    tool.fallback_said = true;
  }
  path = fs::path(tool.fallback_folder) / name;
  fs::remove(path, ec);
  return path;
}

std::uint8_t CodeOf(const ProcessResult& result) {
  switch (result.outcome) {
    // Only the low 8 bits are kept: exit status 300 gives 44.
    case ProcessOutcome::kExited: return static_cast<std::uint8_t>(result.exit_status & 0xFF);
    case ProcessOutcome::kTimedOut: return kToolTimedOut;
    case ProcessOutcome::kCouldNotStart:
      // The system's error number becomes the code, cut to 8 bits: ENOENT gives 2.
      return result.error_number != 0 ? static_cast<std::uint8_t>(result.error_number & 0xFF) : kToolNoStatus;
    case ProcessOutcome::kSignalled:
    case ProcessOutcome::kStopped: break;
  }
  return kToolNoStatus;
}

// After a good run the gauge runs on to its end in about 64 steps; after a failed one it drops to 0.
void FinishGauge(Ui& ui, std::uint8_t code, std::uint32_t position, std::uint32_t maximum) {
  if (code != 0) {
    ui.ReportProgress(0);
    return;
  }
  const std::uint32_t start = position;
  for (int step = 1;; ++step) {
    if (position >= maximum) {
      ui.ReportProgress(maximum);
      return;
    }
    // The step is a 64th of the rest, rounded up. From position 30 of 680, (650 + 64) / 64 = 11,
    // so the gauge reaches its end in 60 steps of 10 ms.
    position += (maximum - start + 64) / 64;
    if (step % 10 == 0) ui.TickProgress();  // the elapsed-time counter moves on too
    ui.ReportProgress(std::min(position, maximum));
    PauseMs(ui, kFinishPauseMs);
  }
}
}  // namespace

std::string FindCompanionTool(const std::string& own_folder, const std::string& startup_directory) {
  for (const std::string& folder : {own_folder, startup_directory}) {
    if (folder.empty()) continue;
    for (const std::string& name : {std::string(kToolName), std::string(kToolName) + ".exe"}) {
      const fs::path candidate = fs::path(folder) / name;
      if (IsProgram(candidate)) return candidate.string();
    }
  }
  // The bare name is left for StartProcess to look up on the search path.
  return std::string(kToolName);
}

std::string ToolCacheFolder(const char* xdg_cache_home, const char* home) {
  // An empty XDG_CACHE_HOME counts as unset.
  if (xdg_cache_home && *xdg_cache_home) return (fs::path(xdg_cache_home) / "roamsync").string();
  // Without HOME, the cache folder is relative to the current folder.
  return (fs::path(home ? home : ".") / ".cache" / "roamsync").string();
}

std::string_view ToolErrorName(int code) {
  const auto it = std::find_if(kErrorNames.begin(), kErrorNames.end(), [code](const auto& e) { return e.first == code; });
  return it == kErrorNames.end() ? std::string_view("UNDEF ERROR") : it->second;
}

ToolRun RunToolCommand(ToolContext& tool, Ui& ui, const std::vector<std::string>& arguments, const std::string& shown,
                       unsigned limit_seconds, int port) {
  // Port 3 gives iRESCOM3.
  const std::string name = "iRESCOM" + std::to_string(port);
  const fs::path redirection = RedirectionFile(tool, ui, name);
  // This text stays in output when the run leaves nothing in the file.
  tool.output = "> " + name;
  ui.LogMessage(std::string(kToolName) + " " + shown);

  // The deadline below is the end of the same count, so the gauge is full exactly when the tool is
  // stopped.
  const std::uint32_t polls = (limit_seconds + kToolGraceSeconds) * (1000 / kPollMs);
  ui.BeginProgress(polls);
  ProcessRequest request;
  request.argv.push_back(tool.tool);
  request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
  request.stdout_file = redirection.string();
  request.stderr_with_stdout = true;  // the tool says why it failed there: the log shows it
  const Clock& clock = SystemClock();
  const std::uint64_t start = clock.NowMs();
  std::uint32_t ticks = 0;
  const auto idle = [&] {
    // One step of the gauge and of the counter for every 100 ms the tool has been running.
    while (ticks < polls && clock.NowMs() - start >= (ticks + 1) * std::uint64_t{kPollMs}) {
      ui.TickProgress();
      ++ticks;
    }
    ui.Idle();
  };
  const ProcessResult result = StartProcess(request)->Wait(start + polls * std::uint64_t{kPollMs}, idle,
                                                           [&ui] { return ui.CancelRequested(); });
  // cancelled is set only for kStopped.
  ToolRun run{CodeOf(result), result.outcome == ProcessOutcome::kStopped};
  if (result.outcome == ProcessOutcome::kCouldNotStart) {
    ui.LogMessage(std::string(kToolName) + " " + result.Describe(0) + ": " + tool.tool);
  }
  // ticks is where the gauge stands, so a good run fills it from there.
  FinishGauge(ui, run.code, ticks, polls);

  std::error_code ec;
  if (fs::is_regular_file(redirection, ec) && fs::file_size(redirection, ec) > 0 && !ec) {
    std::ifstream in(redirection, std::ios::binary);
    // At most kToolOutputSize - 1 bytes are read, so a longer output is cut off.
    std::string captured(kToolOutputSize - 1, '\0');
    in.read(captured.data(), static_cast<std::streamsize>(captured.size()));
    captured.resize(static_cast<std::size_t>(in.gcount()));
    // The text ends at its first NUL byte.
    tool.output = captured.substr(0, captured.find('\0'));
    // A cancelled run shows no box, whatever its code.
    if (run.code != 0 && !run.cancelled) {
      ui.ShowMessage(tool.output, "", MessageButtons::kOk);
      ui.LogMessage(tool.output);
    }
  }
  return run;
}

}  // namespace roamsync
