/*
 * Turns the logger subcommand into a checked run. CheckLoggerOptions rejects bad arguments before
 * any port is opened, MakeToolContext locates the companion tool and its cache folder, and
 * RunLoggerCommand dispatches read, delete or convert and maps the outcome to an exit status.
 */
#include "cli/logger_cli.h"

#include <cstdlib>
#include <filesystem>

#include "cli/exit_codes.h"
#include "cli/read_cli.h"
#include "device/connect.h"
#include "tools/logger.h"
#include "tools/process.h"

namespace roamsync {

namespace {
namespace fs = std::filesystem;

// Refused and failed leave the switch and share the general failure status.
int StatusOf(LoggerOutcome outcome) {
  switch (outcome) {
    case LoggerOutcome::kDone: return exit_code::kOk;
    case LoggerOutcome::kCancelled: return exit_code::kCancelled;
    case LoggerOutcome::kRefused:
    case LoggerOutcome::kFailed: break;
  }
  return exit_code::kFailed;
}
}  // namespace

std::string CheckLoggerOptions(const LoggerCliOptions& options) {
  OutputChoices outputs;
  std::string bad;
  // An empty output list passes here, so read may run with no outputs; convert is refused below.
  if (!ParseOutputList(options.outputs, outputs, &bad)) return "unknown output \"" + bad + "\" (choose from nmea,gpx,kml,plt,wpt)";
  std::error_code ec;
  // The error_code overloads return false rather than throw, so a path that cannot be inspected
  // reads as not a folder or not a file.
  if (options.action == "read" && !fs::is_directory(options.out, ec)) return "--out \"" + options.out + "\" is not a folder";
  if (options.action == "convert" && !fs::is_regular_file(options.file, ec)) return "\"" + options.file + "\" is not a file";
  if (options.action == "convert" && !outputs.Any()) return "--outputs names no output (choose from nmea,gpx,kml,plt,wpt)";
  return {};
}

ToolContext MakeToolContext() {
  ToolContext tool;
  std::error_code ec;
  tool.startup_directory = fs::current_path(ec).string();
  tool.tool = FindCompanionTool(OwnExecutableFolder(), tool.startup_directory);
  tool.fallback_folder = ToolCacheFolder(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  return tool;
}

int RunLoggerCommand(ToolContext& tool, DeviceSession& session, TerminalUi& ui, const LoggerCliOptions& options) {
  LoggerOptions logger;
  std::string bad;
  ParseOutputList(options.outputs, logger.outputs, &bad);
  std::error_code ec;
  logger.output_folder = fs::absolute(options.out, ec).lexically_normal().string();
  // Ensures a trailing slash; the empty() test keeps back() off an empty string.
  if (logger.output_folder.empty() || logger.output_folder.back() != '/') logger.output_folder += '/';
  LoggerOutcome outcome = LoggerOutcome::kFailed;
  if (options.action == "read") {
    // The window knows the log count from the device information it shows; a terminal asks for it.
    if (!Connect(session, ui, true)) return ExitStatusOf(session.last_connect);
    RefreshDeviceInfo(session, ui);
    Disconnect(session, ui);
    outcome = DownloadLogger(tool, session, ui, logger);
  } else if (options.action == "delete") {
    outcome = DeleteLogger(session, ui);
    // A failed connection reports its own status instead of the logger outcome.
    if (session.last_connect != ConnectResult::kConnected) return ExitStatusOf(session.last_connect);
  } else {
    outcome = ConvertLogger(tool, session, ui, logger, fs::absolute(options.file, ec).string());
  }
  ui.FinishProgress();
  return StatusOf(outcome);
}

}  // namespace roamsync
