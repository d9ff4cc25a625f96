/*
 * Turns the command line's settings, user-name, speed, convert and about commands into calls of
 * the page and conversion tools, and turns their outcomes into exit statuses. CheckPagesOptions
 * validates the folder or file before RunPagesCommand touches the port. RunPagesCommand then picks
 * the tool from the action string, and Folder turns a path into an absolute folder path with a
 * trailing slash for the tools that write files. Each command finishes the terminal's progress
 * display before it returns its status.
 */
#include "cli/device_pages_cli.h"

#include <filesystem>
#include <iostream>

#include "cli/exit_codes.h"
#include "cli/read_cli.h"
#include "device/connect.h"
#include "tools/about.h"
#include "tools/conversions.h"
#include "tools/device_pages.h"

namespace roamsync {

namespace {
namespace fs = std::filesystem;

// Only a done page gives 0 and only a cancelled one gives 130; refused and failed pages both fall
// through to the general failure status 1.
int StatusOf(PageOutcome outcome) {
  switch (outcome) {
    case PageOutcome::kDone: return exit_code::kOk;
    case PageOutcome::kCancelled: return exit_code::kCancelled;
    case PageOutcome::kRefused:
    case PageOutcome::kFailed: break;
  }
  return exit_code::kFailed;
}

// Example: "data/../logs" run from /home/u becomes "/home/u/logs/". A path whose text already ends
// in a slash gets no second one.
std::string Folder(const std::string& out) {
  std::error_code ec;
  std::string folder = fs::absolute(out, ec).lexically_normal().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}
}  // namespace

std::string CheckPagesOptions(const PagesCliOptions& options) {
  std::error_code ec;
  // Only the two read actions write a file into --out, so only they need it to be an existing
  // folder. settings-write needs --file to be a regular file, and every other action passes
  // unchecked.
  const bool writes_into_folder = options.action == "settings-read" || options.action == "speeds-read";
  if (writes_into_folder && !fs::is_directory(options.out, ec)) return "--out \"" + options.out + "\" is not a folder";
  if (options.action == "settings-write" && !fs::is_regular_file(options.file, ec)) {
    return "\"" + options.file + "\" is not a file";
  }
  return {};
}

// Each action string matches at most one branch. An unknown action, or a combination no branch
// takes, keeps kFailed and exits 1.
int RunPagesCommand(ToolContext& tool, DeviceSession& session, TerminalUi& ui, const PagesCliOptions& options) {
  PageOutcome outcome = PageOutcome::kFailed;
  if (options.action == "settings-read") outcome = ReadSettings(tool, session, ui, Folder(options.out));
  if (options.action == "settings-write") {
    outcome = WriteSettings(tool, session, ui, Folder("."), fs::absolute(options.file).string());
  }
  if (options.action == "user" && options.set_user) outcome = WriteUserName(tool, session, ui, options.user_name);
  if (options.action == "user" && !options.set_user) {
    // The name is printed on standard output only when the read completed, and only after the
    // progress display is finished.
    std::string name;
    outcome = ReadUserName(tool, session, ui, &name);
    ui.FinishProgress();
    if (outcome == PageOutcome::kDone) std::cout << name << std::endl;
  }
  if (options.action == "speeds-read") outcome = ReadSpeeds(session, ui, Folder(options.out));
  if (options.action == "speeds-clear") outcome = ClearSpeeds(tool, session, ui);
  ui.FinishProgress();
  return StatusOf(outcome);
}

// The output list is parsed before the file kind, so a bad output name is a usage error (2) even
// for a file of unknown kind.
int RunConvert(ToolContext& tool, DeviceSession& session, TerminalUi& ui, const std::string& file,
               const std::string& outputs) {
  LoggerOptions options;
  std::string bad;
  if (!ParseOutputList(outputs, options.outputs, &bad)) {
    std::cerr << "roamsync: unknown output \"" << bad << "\" (choose from nmea,gpx,kml,plt,wpt)\n";
    return exit_code::kUsage;
  }
  const std::string path = fs::absolute(file).string();
  // Results go next to the input. Example: "trips/a_TRK.bin" run from /home/u gives the output
  // folder "/home/u/trips/".
  options.output_folder = fs::path(path).parent_path().string() + "/";
  const auto kind = ConvertibleKindOf(path);
  if (!kind) {
    std::cerr << "roamsync: " << file << ": not a _WPT.bin, _TRK.bin, .sbn, .txt, .nmea or .sbp file\n";
    return exit_code::kUsage;
  }
  LoggerOutcome outcome = LoggerOutcome::kFailed;
  switch (*kind) {
    case ConvertibleKind::kWaypointImage: outcome = ConvertWaypointImage(tool, session, ui, options, path); break;
    case ConvertibleKind::kTrackImage: outcome = ConvertTrackImage(tool, session, ui, options, path); break;
    case ConvertibleKind::kCardLogOrNmea: outcome = ConvertCardLogOrNmea(tool, session, ui, options, path); break;
    case ConvertibleKind::kLoggerFile: outcome = ConvertLogger(tool, session, ui, options, path); break;
  }
  ui.FinishProgress();
  // Done gives 0, cancelled gives 130, and any other logger outcome gives 1.
  return outcome == LoggerOutcome::kDone ? exit_code::kOk
         : outcome == LoggerOutcome::kCancelled ? exit_code::kCancelled
                                                : exit_code::kFailed;
}

int RunAbout(ToolContext& tool, DeviceSession& session, TerminalUi& ui, const std::string& prefix) {
  // The firmware is known once a receiver answered; without one the box says 0000.
  if (session.port_text != "auto" && ConnectDevice(session, ui, false) == ConnectResult::kConnected) {
    Disconnect(session, ui);
  }
  // The result only says whether the prefix opened the service commands. The exit status depends
  // only on whether the tool has a version string, not on the connect.
  const bool service = AboutCommand(tool, session, ui, prefix);
  if (service) std::cout << "Service commands: shown" << std::endl;
  return tool.version.empty() ? exit_code::kFailed : exit_code::kOk;
}

}  // namespace roamsync
