/*
 * Runs the dry check behind a Write. It first fills in the file for each selected kind, then
 * refreshes the device information. Each file is then read with the same loader the uploads use,
 * and the log gets its counts, its changed names and its room against the receiver's capacities.
 * Waypoints are checked first and their running total is carried forward, so the route check
 * measures added points and referenced numbers against what the receiver would hold after the
 * waypoint upload. A refusal only sets check.refusals, and the later kinds are still checked.
 */
#include "navdata/upload_check.h"

#include <algorithm>

#include "device/connect.h"
#include "device/memory.h"
#include "navdata/formats/text_scan.h"
#include "navdata/records.h"
#include "navdata/upload_files.h"

namespace roamsync {

namespace {
// Caps the changed names listed one by one; the rest are summed in a single "and N more" line.
constexpr std::size_t kNamesShown = 20;

// The branch picks which difference to take, so neither size_t subtraction wraps. For example,
// held 480 plus added 30 against capacity 500 gives after 510 and "10 too many"; added 15 gives
// 495 and "5 left".
std::string Room(std::size_t held, std::size_t added, std::size_t capacity, std::string_view what) {
  const std::size_t after = held + added;
  return "  the receiver holds " + std::to_string(held) + " of " + std::to_string(capacity) + " " + std::string(what) +
         "; after the upload " + std::to_string(after) + ", " +
         (after <= capacity ? std::to_string(capacity - after) + " left" : std::to_string(after - capacity) + " too many");
}

// The names that the receiver's encoding changes, as "written" -> "stored".
void LogChangedNames(Ui& ui, const ReadRecords& read) {
  std::vector<std::string> changes;
  // Bounded by both the stored records and the kept names, so neither index runs past its
  // container.
  const std::size_t stored = std::min(read.stored(), read.names_as_written.size());
  for (std::size_t i = 0; i < stored; ++i) {
    // Each record is kRecordSize bytes from the start of the buffer. Both names are trimmed of
    // blanks, so padding alone never counts as a change.
    const std::string name = Record(read.records.data() + i * kRecordSize).name(kWaypointNameLimit + 1);
    const std::string_view written = TrimBlanks(read.names_as_written[i]);
    if (written != TrimBlanks(name)) changes.push_back("\"" + std::string(written) + "\" -> \"" + name + "\"");
  }
  if (changes.empty()) return;
  ui.LogMessage("  " + std::to_string(changes.size()) + (changes.size() == 1 ? " name changes" : " names change") +
                " for the receiver:");
  for (std::size_t i = 0; i < std::min(changes.size(), kNamesShown); ++i) ui.LogMessage("    " + changes[i]);
  if (changes.size() > kNamesShown) ui.LogMessage("    and " + std::to_string(changes.size() - kNamesShown) + " more");
}

std::string ReadLine(const UploadFile& file, std::string_view what) {
  return "  " + std::to_string(file.count) + " " + std::string(what) + " read (" + std::string(FormName(file.form)) + ")";
}
}  // namespace

UploadCheck CheckUploads(DeviceSession& session, Ui& ui, const std::array<bool, 3>& selected, TextFormat format,
                         const std::string& folder, const LocalTime& now,
                         std::array<std::optional<std::string>, 3>& files, RoutePoints& route_points) {
  UploadCheck check;
  // An unselected kind loses any file named for it, so files ends up holding just what the
  // following uploads should use. A cancelled dialog leaves the optional empty and that kind is
  // skipped below.
  for (const DataKind kind : kDataKinds) {
    const auto k = static_cast<std::size_t>(kind);
    if (selected[k] && !files[k]) files[k] = ui.OpenFileDialog(UploadDialog(kind, format, folder));
    if (!selected[k]) files[k].reset();
  }
  // The counts compared below come from the refreshed session.info. Any status other than the
  // three named ones is logged as a failure and stops the check before any file is read.
  switch (RefreshDeviceInfo(session, ui)) {
    case InfoStatus::kOk: break;
    case InfoStatus::kLinkLost: check.stopped = UploadOutcome::kLinkLost; return check;
    case InfoStatus::kCancelled: check.stopped = UploadOutcome::kCancelled; return check;
    default:
      ui.LogMessage(ui.Text(TextId::kFailed));
      check.stopped = UploadOutcome::kFailed;
      return check;
  }
  // Logs and flags a refusal without returning, so every selected file is still checked and
  // reported.
  const auto refuse = [&](std::string_view message) {
    ui.LogMessage("  would refuse: " + std::string(message));
    check.refusals = true;
  };
  ui.LogMessage("Check: what Write would send (nothing is sent now)");
  // Starts at the receiver's count and grows only when the waypoint file fits.
  std::size_t waypoints = session.info.waypoint_count();

  if (files[0]) {
    ui.LogMessage(std::string(UiText(TextId::kWaypoint, ui.Language())) + ": " + *files[0]);
    if (const auto file = LoadUploadFile(ui, *files[0], DataKind::kWaypoints, now)) {
      if (file->count == 0) {
        refuse(kFileFormatError);
      } else {
        ui.LogMessage(ReadLine(*file, "waypoints"));
        LogChangedNames(ui, file->read);
        ui.LogMessage(Room(waypoints, file->count, kWaypointCapacity, "waypoints"));
        if (waypoints + file->count > kWaypointCapacity) {
          refuse(kTooManyWaypoints);
        } else {
          // Only a fitting file is added, so a refused waypoint file does not also push the route
          // checks over capacity.
          waypoints += file->count;
        }
      }
    } else {
      refuse("the file cannot be read");
    }
  }

  if (files[1]) {
    ui.LogMessage(std::string(UiText(TextId::kRoute, ui.Language())) + ": " + *files[1]);
    if (const auto file = LoadUploadFile(ui, *files[1], DataKind::kRoutes, now)) {
      // Only an OziExplorer route file gets the question; any other form uses the receiver's
      // waypoints. The answer is written back so the upload that follows does not ask again.
      const RoutePoints how = file->form == FileForm::kOzi ? AskRoutePoints(ui, route_points) : RoutePoints::kExisting;
      if (file->form == FileForm::kOzi) route_points = how;
      if (file->count == 0) {
        refuse(ui.Text(TextId::kFile) + " " + ui.Text(TextId::kError));
      } else {
        ui.LogMessage(ReadLine(*file, file->count == 1 ? "route" : "routes"));
        const std::size_t routes = session.info.route_count();
        ui.LogMessage(Room(routes, file->count, kRouteCapacity, "routes"));
        if (routes + file->count > kRouteCapacity) refuse(ui.Text(TextId::kRoute) + " " + ui.Text(TextId::kError));
        if (how == RoutePoints::kAdd) {
          const std::size_t points = CountRoutePointsToAdd(file->image, now);
          ui.LogMessage("  each route point is added as a new waypoint: " + std::to_string(points));
          ui.LogMessage(Room(waypoints, points, kWaypointCapacity, "waypoints"));
          if (waypoints + points > kWaypointCapacity) refuse(kTooManyWaypoints);
        } else {
          ui.LogMessage("  the route points are the receiver's waypoints of the numbers in the file");
          // A number the receiver will not hold makes a point the receiver cannot show.
          std::size_t missing = 0;
          // Each stored route spans kRecordsPerRoute records. A number at or above the waypoint
          // total counts as missing: with 120 waypoints, numbers 0 to 119 are held and 120 is
          // missing. This is logged, not refused.
          for (std::size_t r = 0; r < file->read.stored(kRecordsPerRoute); ++r) {
            const auto route = std::span(file->read.records).subspan(r * kRecordsPerRoute * kRecordSize,
                                                                      kRecordsPerRoute * kRecordSize);
            for (const std::uint16_t number : WalkRoute(route)) missing += number >= waypoints ? 1 : 0;
          }
          if (missing > 0) {
            ui.LogMessage("  " + std::to_string(missing) + " route point" + (missing == 1 ? " refers" : "s refer") +
                          " to waypoint numbers the receiver will not hold");
          }
        }
      }
    } else {
      refuse("the file cannot be read");
    }
  }

  if (files[2]) {
    ui.LogMessage(std::string(UiText(TextId::kTrack, ui.Language())) + ": " + *files[2]);
    const std::size_t held = session.info.track_point_count();
    // A track already on the receiver is refused, yet the file is still read and reported; only
    // the room line is skipped.
    if (held != 0) refuse(kTrackNotEmpty);
    if (const auto file = LoadUploadFile(ui, *files[2], DataKind::kTrack, now)) {
      if (file->count == 0) {
        refuse(kFileFormatError);
      } else {
        ui.LogMessage(ReadLine(*file, "track points"));
        if (held == 0) {
          ui.LogMessage(Room(held, file->count, kTrackCapacity, "track points") + ", written at " +
                        HexWord(TrackAreaOf(session)));
        }
        if (file->count > static_cast<std::size_t>(kTrackCapacity)) refuse(kTooManyTrackPoints);
      }
    } else {
      refuse("the file cannot be read");
    }
  }
  ui.LogMessage(check.refusals ? "Check: the upload would be refused as said above" : "Check: nothing to refuse");
  return check;
}

}  // namespace roamsync
