/*
 * Turns the write and delete command lines into the choices of WriteCommand and DeleteCommand and
 * maps their reports to exit statuses. The Check functions run first and return an empty string
 * when the options may proceed, or the first problem found. The Run functions then run the
 * command, close any progress line, and let a failed connection decide the status before the
 * per-kind outcomes.
 */
#include "cli/write_cli.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "cli/exit_codes.h"
#include "device/local_time.h"
#include "navdata/upload.h"

namespace roamsync {

namespace {
std::string NothingSelected(int language) { return std::string(UiTextIn(TextId::kNoDataSelected, language)); }

// An absent outcome counts as success, so a kind that was not run does not raise the status.
int StatusOf(const std::optional<UploadOutcome>& outcome) {
  if (!outcome) return exit_code::kOk;
  switch (*outcome) {
    case UploadOutcome::kDone: return exit_code::kOk;
    case UploadOutcome::kCancelled: return exit_code::kCancelled;
    default: return exit_code::kFailed;
  }
}
}  // namespace

std::string CheckWriteOptions(const WriteCliOptions& options, int language) {
  if (options.waypoints.empty() && options.routes.empty() && options.track.empty()) return NothingSelected(language);
  if (!options.route_points.empty() && options.routes.empty()) return "--route-points goes with --routes";
  // Files are checked in the order waypoints, routes, track, and only the first problem is
  // returned; the error_code overloads keep filesystem errors from throwing.
  for (const std::string* file : {&options.waypoints, &options.routes, &options.track}) {
    std::error_code ec;
    if (file->empty()) continue;
    if (!std::filesystem::exists(*file, ec)) return "\"" + *file + "\" does not exist (or cannot be reached)";
    if (!std::filesystem::is_regular_file(*file, ec)) return "\"" + *file + "\" is not a file";
    // Opening a stream is the readability test; it is closed again at once.
    if (!std::ifstream(*file, std::ios::binary)) return "\"" + *file + "\" cannot be read";
  }
  return {};
}

std::string CheckDeleteOptions(const DeleteCliOptions& options, int language) {
  if (!options.routes && !options.waypoints && !options.track) return NothingSelected(language);
  return {};
}

int RunWrite(DeviceSession& session, TerminalUi& ui, const WriteCliOptions& options) {
  WriteChoices choices;
  choices.waypoints = !options.waypoints.empty();
  choices.routes = !options.routes.empty();
  choices.track = !options.track.empty();
  // The slots are fixed: 0 waypoints, 1 routes, 2 track.
  if (choices.waypoints) choices.files[0] = options.waypoints;
  if (choices.routes) choices.files[1] = options.routes;
  if (choices.track) choices.files[2] = options.track;
  // Any other text, empty included, leaves route_points as WriteChoices sets it.
  if (options.route_points == "add") choices.route_points = RoutePoints::kAdd;
  if (options.route_points == "existing") choices.route_points = RoutePoints::kExisting;
  choices.dry_run = options.dry_run;
  const WriteReport report = WriteCommand(session, ui, choices, CurrentLocalTime());
  ui.FinishProgress();
  if (report.connect && *report.connect != ConnectResult::kConnected) return ExitStatusOf(*report.connect);
  if (!report.ran) return exit_code::kFailed;
  // A dry run transfers nothing, so only the check's refusal decides its status.
  if (options.dry_run) return report.refused_by_check ? exit_code::kFailed : exit_code::kOk;
  int status = exit_code::kOk;
  for (const auto& outcome : report.outcomes) {
    const int one = StatusOf(outcome);
    // A cancelled kind ends the scan at once, so cancelled wins over failures before or after it;
    // otherwise the highest status is kept.
    if (one == exit_code::kCancelled) return one;
    status = std::max(status, one);
  }
  return status;
}

int RunDelete(DeviceSession& session, TerminalUi& ui, const DeleteCliOptions& options) {
  DeleteChoices choices{options.routes, options.waypoints, options.track};
  const DeleteReport report = DeleteCommand(session, ui, choices);
  ui.FinishProgress();
  if (report.connect && *report.connect != ConnectResult::kConnected) return ExitStatusOf(*report.connect);
  // An interruption without a cancel request falls through to the failure status below.
  if (report.interrupted && ui.CancelRequested()) return exit_code::kCancelled;
  if (report.waypoints_kept) {
    // The window says nothing here; a script is told why its waypoints are still there.
    std::cerr << "roamsync: the waypoints were not deleted: routes remain on the receiver\n";
  }
  return report.ran && !report.any_failed ? exit_code::kOk : exit_code::kFailed;
}

}  // namespace roamsync
