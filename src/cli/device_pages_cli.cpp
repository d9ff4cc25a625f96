#include "cli/device_pages_cli.h"

#include <filesystem>
#include <iostream>

#include "cli/exit_codes.h"
#include "tools/device_pages.h"

namespace roamsync {

namespace {
namespace fs = std::filesystem;

int StatusOf(PageOutcome outcome) {
  switch (outcome) {
    case PageOutcome::kDone: return exit_code::kOk;
    case PageOutcome::kCancelled: return exit_code::kCancelled;
    case PageOutcome::kRefused:
    case PageOutcome::kFailed: break;
  }
  return exit_code::kFailed;
}

std::string Folder(const std::string& out) {
  std::error_code ec;
  std::string folder = fs::absolute(out, ec).lexically_normal().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}
}  // namespace

std::string CheckPagesOptions(const PagesCliOptions& options) {
  std::error_code ec;
  const bool writes_into_folder = options.action == "settings-read" || options.action == "speeds-read";
  if (writes_into_folder && !fs::is_directory(options.out, ec)) return "--out \"" + options.out + "\" is not a folder";
  if (options.action == "settings-write" && !fs::is_regular_file(options.file, ec)) {
    return "\"" + options.file + "\" is not a file";
  }
  return {};
}

int RunPagesCommand(ToolContext& tool, DeviceSession& session, TerminalUi& ui, const PagesCliOptions& options) {
  PageOutcome outcome = PageOutcome::kFailed;
  if (options.action == "settings-read") outcome = ReadSettings(tool, session, ui, Folder(options.out));
  if (options.action == "settings-write") {
    outcome = WriteSettings(tool, session, ui, Folder("."), fs::absolute(options.file).string());
  }
  if (options.action == "user" && options.set_user) outcome = WriteUserName(tool, session, ui, options.user_name);
  if (options.action == "user" && !options.set_user) {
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

}  // namespace roamsync
