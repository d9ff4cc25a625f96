/*
 * Sends waypoints, routes and a track from files to the receiver, and deletes them from it; each
 * command connects, acts and disconnects. Every upload reads the receiver's counts fresh and
 * checks capacity before sending anything, then sends in blocks and logs how far it got. An
 * interrupted step becomes kLinkLost or kCancelled and stops the whole command, while a refused
 * block ends only that upload. WriteCommand can run CheckUploads first, which may choose files and
 * route-point handling that the uploads then reuse. DeleteCommand removes routes before waypoints
 * and deletes waypoints only once no route remains.
 */
#include "navdata/upload.h"

#include <algorithm>
#include <set>
#include <span>
#include <vector>

#include "device/connect.h"
#include "device/memory.h"
#include "link/command_set.h"
#include "navdata/formats/file_image.h"
#include "navdata/formats/file_readers.h"
#include "navdata/formats/ozi.h"
#include "navdata/navigation_writes.h"
#include "navdata/records.h"
#include "navdata/upload_check.h"
#include "navdata/upload_files.h"

namespace roamsync {

namespace {
std::string Joined(const Ui& ui, TextId first, TextId second) { return ui.Text(first) + " " + ui.Text(second); }

UploadOutcome Interruption(const StepResult& step) {
  // Anything interrupted that is not a lost link counts as cancelled; every caller passes only
  // results already found interrupted.
  return step.link_lost() ? UploadOutcome::kLinkLost : UploadOutcome::kCancelled;
}

// Logs why a command stopped part-way: the receiver went away or the person stopped it.
UploadOutcome LogInterruption(const DeviceSession& session, Ui& ui, UploadOutcome outcome) {
  ui.LogMessage(outcome == UploadOutcome::kLinkLost ? UnpluggedMessage(session, ui.Language())
                                                    : CancelledMessage(ui.Language()));
  return outcome;
}

// The device information an upload decides by. Counts that could not be read are not taken as
// zero: the upload stops (the refresh has said why).
std::optional<UploadOutcome> RefreshBeforeUpload(DeviceSession& session, Ui& ui) {
  // Any status other than the three listed falls through to the failure message below.
  switch (RefreshDeviceInfo(session, ui)) {
    case InfoStatus::kOk: return std::nullopt;
    case InfoStatus::kLinkLost: return UploadOutcome::kLinkLost;
    case InfoStatus::kCancelled: return UploadOutcome::kCancelled;
    default: break;
  }
  ui.LogMessage(ui.Text(TextId::kFailed));
  return UploadOutcome::kFailed;
}

std::optional<std::string> ChooseFile(Ui& ui, const UploadSource& source, DataKind kind) {
  // A file given by the caller wins; otherwise a dialog asks, and an empty result means no file
  // was chosen.
  if (source.file) return source.file;
  return ui.OpenFileDialog(UploadDialog(kind, source.format, source.folder));
}

// The end of an upload that ran: the receiver's counts, then " Succeeded " or " Failed ".
UploadOutcome Finish(DeviceSession& session, Ui& ui, const std::string& prefix, bool whole) {
  // The counts are read again so the log shows what the receiver now holds; the result of that
  // refresh does not change the outcome.
  RefreshDeviceInfo(session, ui);
  ui.LogMessage(prefix + ui.Text(whole ? TextId::kSucceeded : TextId::kFailed));
  return whole ? UploadOutcome::kDone : UploadOutcome::kFailed;
}

// Why an upload stops when an answer was lost and the receiver's count could not settle it.
std::string UncertainText() {
  return ": the answer was lost and the receiver's count could not be read, so they may be stored; nothing more is "
         "sent, so that nothing is stored twice";
}

std::string Range(std::size_t first, std::size_t count) {
  // Numbers are 1-based for the log: first 0 with count 5 gives 1-5, and count 1 gives just 1.
  return count == 1 ? std::to_string(first + 1) : std::to_string(first + 1) + "-" + std::to_string(first + count);
}
}  // namespace

std::uint32_t TrackAreaOf(const DeviceSession& session) {
  const std::uint32_t address = session.info.track_address();
  // The reported track address is used only when it is one of the two known areas and lies outside
  // the session's memory window; otherwise the area right after the window is taken, e.g. 0x18000
  // for a window at 0x10000 of size 0x8000.
  const bool known = address == kTrackAreaLow || address == kTrackAreaHigh;
  const bool in_window = address >= session.window_base && address - session.window_base < session.window_size;
  return known && !in_window ? address : session.window_base + session.window_size;
}

std::uint32_t TrackEraseLength(std::uint32_t length) {
  const std::uint32_t unit = kLargeEraseUnit;
  // Rounds up to whole erase units and never below one: a length of one unit plus one byte erases
  // two units, and a length of zero still erases one.
  return std::max<std::uint32_t>(1, (length + unit - 1) / unit) * unit;
}

UploadOutcome UploadWaypoints(DeviceSession& session, Ui& ui, const UploadSource& source, const LocalTime& now) {
  const auto path = ChooseFile(ui, source, DataKind::kWaypoints);
  if (!path) return UploadOutcome::kNotChosen;
  ui.ReportProgress(0);
  const std::optional<UploadFile> file = LoadUploadFile(ui, *path, DataKind::kWaypoints, now);
  if (!file) return UploadOutcome::kRefused;
  // The counts are read after the file loads, so the capacity check uses the receiver's current
  // count.
  if (const auto stop = RefreshBeforeUpload(session, ui)) return *stop;
  const std::size_t held = session.info.waypoint_count();
  const std::size_t count = file->count;
  // The file is refused whole rather than sent in part: with 990 held and a capacity of 1000, a
  // file of 11 is refused before any block goes out.
  if (count > kWaypointCapacity - held) {
    ui.LogMessage(kTooManyWaypoints);
    return UploadOutcome::kRefused;
  }
  // An empty file is refused as a format error only after the capacity check.
  if (count == 0) {
    ui.LogMessage(kFileFormatError);
    return UploadOutcome::kRefused;
  }

  ui.LogMessage(Joined(ui, TextId::kWrite, TextId::kWaypoint));
  ui.BeginProgress(static_cast<std::uint32_t>(count));
  const std::span<const std::uint8_t> records(file->read.records);
  std::size_t sent = 0;
  while (sent < count) {
    ui.ReportProgress(static_cast<std::int64_t>(sent));
    // Blocks of at most kWaypointsPerUpload records; the last block takes what remains, e.g. 25
    // waypoints in blocks of 10 go out as 10, 10 and 5.
    const std::size_t n = std::min<std::size_t>(kWaypointsPerUpload, count - sent);
    // The 16-bit value passed is held plus sent, the count the receiver should have before this
    // block is stored.
    const UploadReply reply = UploadWaypointBlock(session, records.subspan(sent * kRecordSize, n * kRecordSize),
                                                  static_cast<std::uint16_t>(held + sent));
    if (reply.result.interrupted()) {
      ui.ReportProgress(static_cast<std::int64_t>(sent));
      return LogInterruption(session, ui, Interruption(reply.result));
    }
    if (!reply.result) {
      // Three cases are told apart: an answer lost with the count unreadable, a block acknowledged
      // but not confirmed, and a block never taken after the reported number of attempts.
      ui.LogMessage("Waypoints " + Range(sent, n) + (reply.uncertain ? UncertainText()
                                                     : reply.acknowledged
                                                         ? ": the receiver did not confirm the block; it did not store it"
                                                         : ": the receiver did not take the block (" +
                                                               std::to_string(reply.attempts) + " attempts)"));
      // A refused block ends the loop with no further retry, so sent stays at the waypoints
      // already stored.
      break;
    }
    sent += n;
    ui.ReportProgress(static_cast<std::int64_t>(sent));
  }
  ui.ReportProgress(static_cast<std::int64_t>(sent));
  if (sent < count) ui.LogMessage(std::to_string(sent) + " of " + std::to_string(count) + " waypoints sent");
  // Success needs every waypoint in the file sent.
  return Finish(session, ui, "", sent == count);
}

UploadOutcome UploadRoutes(DeviceSession& session, Ui& ui, const UploadSource& source, RoutePoints points,
                           const LocalTime& now) {
  ui.ReportProgress(0);
  const auto path = ChooseFile(ui, source, DataKind::kRoutes);
  if (!path) return UploadOutcome::kNotChosen;
  ui.ReportProgress(0);
  ui.LogMessage(ui.Text(TextId::kOpen) + " " + ui.Text(TextId::kFile));
  ui.LogMessage(*path);
  const std::optional<UploadFile> file = LoadUploadFile(ui, *path, DataKind::kRoutes, now);
  ui.ReportProgress(0);
  if (!file) return UploadOutcome::kRefused;
  // Only an OziExplorer route file can add its points as new waypoints, and the person is asked
  // how; every other form uses the receiver's existing waypoint numbers.
  const RoutePoints how = file->form == FileForm::kOzi ? AskRoutePoints(ui, points) : RoutePoints::kExisting;
  if (file->count == 0) {
    ui.LogMessage(Joined(ui, TextId::kFile, TextId::kError));
    return UploadOutcome::kRefused;
  }
  // Both limits are checked before anything is sent: a route file refused for its routes adds
  // no waypoints either.
  if (const auto stop = RefreshBeforeUpload(session, ui)) return *stop;
  const std::size_t routes_held = session.info.route_count();
  // Like the waypoint check, the routes are refused whole when not all of them would fit.
  if (file->count > kRouteCapacity - routes_held) {
    ui.LogMessage(Joined(ui, TextId::kRoute, TextId::kError));
    return UploadOutcome::kRefused;
  }
  // When points are to be added, the number that would become waypoints is checked against the
  // free waypoint space before anything is sent.
  if (how == RoutePoints::kAdd &&
      CountRoutePointsToAdd(file->image, now) > static_cast<std::size_t>(kWaypointCapacity - session.info.waypoint_count())) {
    ui.LogMessage(kTooManyWaypoints);
    return UploadOutcome::kRefused;
  }

  bool whole = true;
  // A copy, since the route slots are changed below and the adding pass may replace it with a new
  // reading.
  ReadRecords read = file->read;
  if (how == RoutePoints::kAdd) {
    std::optional<StepResult> stopped;
    bool gave_up = false;  // a point the receiver would not take: the later ones are not tried
    // count follows the receiver's waypoint count as points are added one at a time, starting from
    // the refreshed count.
    auto count = static_cast<std::uint16_t>(session.info.waypoint_count());
    // numbers holds every number the receiver has given, so a number given twice is caught.
    std::set<std::uint16_t> numbers;
    read = ReadOziRouteWithWaypoints(
        file->image, now,
        [&](const std::array<std::uint8_t, kRecordSize>& record) -> std::optional<std::uint16_t> {
          // Once stopped or given up, later points are not sent and get no number.
          if (stopped || gave_up) return std::nullopt;
          const std::string name = Record(record.data()).name(kWaypointNameLimit + 1);
          const UploadReply added = AddOneWaypoint(session, record, count);
          // A number is accepted only the first time the receiver returns it.
          if (added.result && numbers.insert(added.number).second) {
            ++count;
            return added.number;
          }
          if (added.result.interrupted()) {
            stopped = added.result;
            return std::nullopt;
          }
          whole = false;
          if (added.uncertain || added.result) {
            // Lost with no count to settle it, or a number given twice (the answer to an earlier
            // request): which waypoint the point became is not known.
            ui.LogMessage("Route point " + name + UncertainText());
            // A plain failed result rather than an interruption, so the code after the walk ends
            // this upload as failed instead of logging a lost link.
            stopped = StepResult{StepStatus::kFailed};
            return std::nullopt;
          }
          ui.LogMessage("Route point " + name +
                        " could not be added as a waypoint: the route ends there on the receiver; later route points "
                        "are not added either");
          gave_up = true;
          return std::nullopt;
        },
        [&](std::uint16_t number, std::string_view text) {
          // Only a stop ends the descriptions; after a give-up, descriptions are still sent.
          if (stopped) return;
          const StepResult sent = SendWaypointTextFrame(session, number, text);
          if (sent.interrupted()) {
            stopped = sent;
          } else if (!sent) {
            // A description that could not be sent marks the upload as not whole, but the routes
            // are still sent.
            whole = false;
            ui.LogMessage("The description of waypoint " + std::to_string(number) + " could not be sent");
          }
        });
    // An interruption ends the command at once; any other stop ends this upload as failed before
    // any route is sent.
    if (stopped && stopped->interrupted()) return LogInterruption(session, ui, Interruption(*stopped));
    if (stopped) return Finish(session, ui, ui.Text(TextId::kRoute) + " " + ui.Text(TextId::kWrite) + ":", false);
  } else if (points == RoutePoints::kAdd && file->form == FileForm::kRaw) {
    // A raw image is sent as it stands even when adding points was asked for.
    ui.LogMessage("A raw route image refers to the receiver's waypoints by number: no point is added");
  }

  // routes counts ten-record slots, as the loop below steps through read.records ten records at a
  // time.
  const std::size_t routes = read.stored(kRecordsPerRoute);
  ui.LogMessage(Joined(ui, TextId::kWrite, TextId::kRoute));
  ui.BeginProgress(static_cast<std::uint32_t>(routes));
  std::size_t sent = 0;
  for (; sent < routes; ++sent) {
    ui.ReportProgress(static_cast<std::int64_t>(sent));
    // Slot offsets in bytes: the third route (sent 2) begins at 2 × 10 × 32 = 640.
    const std::span<std::uint8_t> slot(read.records.data() + sent * kRecordsPerRoute * kRecordSize,
                                       kRecordsPerRoute * kRecordSize);
    slot[2] = 0xFF;  // the receiver gives the route its number
    const UploadReply reply =
        UploadRouteFrame(session, RouteFrameRecords(slot), static_cast<std::uint16_t>(routes_held + sent));
    if (reply.result.interrupted()) return LogInterruption(session, ui, Interruption(reply.result));
    if (!reply.result) {
      ui.LogMessage("Route " + std::to_string(sent + 1) +
                    (reply.uncertain ? UncertainText() : ": the receiver did not store it"));
      break;
    }
  }
  ui.ReportProgress(static_cast<std::int64_t>(sent));
  // whole also carries a failed route point or description, so an upload whose routes were all
  // stored can still end as failed.
  return Finish(session, ui, ui.Text(TextId::kRoute) + " " + ui.Text(TextId::kWrite) + ":", whole && sent == routes);
}

UploadOutcome UploadTrack(DeviceSession& session, Ui& ui, const UploadSource& source) {
  // The receiver's own count decides, read now: a count from before this command could let
  // an upload write over a track.
  if (const auto stop = RefreshBeforeUpload(session, ui)) return *stop;
  // Any point already on the receiver refuses the upload before a file is chosen or anything is
  // erased.
  if (session.info.track_point_count() != 0) {
    ui.LogMessage(kTrackNotEmpty);
    return UploadOutcome::kRefused;
  }
  const auto path = ChooseFile(ui, source, DataKind::kTrack);
  if (!path) return UploadOutcome::kNotChosen;
  ui.ReportProgress(0);
  ui.LogMessage(ui.Text(TextId::kCreate));
  ui.LogMessage(*path);
  const std::optional<UploadFile> file = LoadUploadFile(ui, *path, DataKind::kTrack, LocalTime{});
  if (!file) return UploadOutcome::kRefused;
  if (file->count == 0) {
    ui.LogMessage(kFileFormatError);
    return UploadOutcome::kRefused;
  }
  // The point count is checked against the track capacity before the area is touched.
  if (file->count > static_cast<std::size_t>(kTrackCapacity)) {
    ui.LogMessage(kTooManyTrackPoints);
    return UploadOutcome::kRefused;
  }
  const std::span<const std::uint8_t> records(file->read.records);
  const auto length = static_cast<std::uint32_t>(records.size());

  // The counts and track address are read again after the dialog and file load, and the area is
  // taken from this reading.
  if (const auto stop = RefreshBeforeUpload(session, ui)) return *stop;
  const std::uint32_t area = TrackAreaOf(session);
  ui.ReportProgress(0);
  // The receiver counts its track up to the first record not in use. What an earlier upload or a
  // failed deletion left after the units this track writes would be counted with it: then the
  // whole area is erased.
  std::uint32_t erase = TrackEraseLength(length);
  // The rest of the area is checked only when this track's erase leaves part of it untouched.
  if (erase < kTrackAreaSize) {
    const std::uint32_t rest = kTrackAreaSize - erase;
    const MemoryTransfer beyond = ChecksumMemory(session, ui, area + erase, rest);
    if (beyond.result.interrupted()) return LogInterruption(session, ui, Interruption(beyond.result));
    // The rest counts as empty only when it sums to 0xFF per byte, e.g. 4096 remaining bytes must
    // sum to 1044480; a checksum that could not be read also leads to erasing all of it.
    if (!beyond.result || beyond.sum != 0xFFu * rest) {
      ui.LogMessage("The track area holds old records after where this track ends: all of it is erased");
      erase = kTrackAreaSize;
    }
  }
  const MemoryTransfer erased = EraseMemory(session, ui, area, erase);
  if (erased.result.interrupted()) return LogInterruption(session, ui, Interruption(erased.result));
  std::size_t points = 0;
  bool verified = false;
  if (erased.result) {
    ui.LogMessage(Joined(ui, TextId::kWrite, TextId::kTrack));
    ui.ReportProgress(0);
    ui.BeginProgress(length);
    const MemoryTransfer written = WriteMemory(session, ui, area, records);
    // Only whole records count as points, so a write stopping inside a record leaves that record
    // out.
    points = written.done / kRecordSize;
    ui.ReportProgress(static_cast<std::int64_t>(points * kRecordSize));
    // The write checksum is shown before the interruption test, so it appears even for a cut-off
    // write.
    ui.ShowChecksum(ChecksumLabel::kWrite, SumLabel(written.sum));
    if (written.result.interrupted()) return LogInterruption(session, ui, Interruption(written.result));
    if (written.result) {
      // The receiver's sum over the written length must equal the local byte sum of the records.
      const std::uint32_t expected = UnsignedByteSum(records);
      const MemoryTransfer checked = ChecksumMemory(session, ui, area, length);
      if (checked.result.interrupted()) return LogInterruption(session, ui, Interruption(checked.result));
      verified = checked.result && checked.sum == expected;
      if (!checked.result) {
        ui.LogMessage("The track written could not be checked: the receiver did not send its checksum");
      } else if (!verified) {
        ui.LogMessage("The track written does not match: the receiver has " + HexWord(checked.sum) +
                      ", it should be " + HexWord(expected));
      } else {
        ui.LogMessage("Track verified: " + std::to_string(points) + " points at " + HexWord(area) + ", checksum " +
                      HexWord(expected));
      }
    } else {
      ui.LogMessage(std::to_string(points) + " of " + std::to_string(file->count) + " track points written");
    }
  } else {
    ui.LogMessage("The track area at " + HexWord(area) + " could not be erased");
  }
  // Success needs the read-back sum to match and every point in the file to have been written.
  return Finish(session, ui, "", verified && points == file->count);
}

bool WriteReport::AllDone() const {
  // A dry run with no refusals leaves refused_by_check false and the outcomes unset, so it counts
  // as all done; a selected upload skipped by not choosing a file also counts as done.
  if (!ran || refused_by_check) return false;
  return std::all_of(outcomes.begin(), outcomes.end(), [](const std::optional<UploadOutcome>& o) {
    return !o || *o == UploadOutcome::kDone || *o == UploadOutcome::kNotChosen;
  });
}

WriteReport WriteCommand(DeviceSession& session, Ui& ui, const WriteChoices& choices, const LocalTime& now) {
  WriteReport report;
  // A busy interface gives an empty report with ran false, without connecting.
  if (ui.IsBusy()) return report;
  if (!choices.waypoints && !choices.routes && !choices.track) {
    ui.LogMessage(ui.Text(TextId::kNoDataSelected));
    return report;
  }
  report.connect = ConnectDevice(session, ui, true);
  if (*report.connect != ConnectResult::kConnected) return report;
  report.ran = true;

  // Indexed by DataKind values below, so the loop relies on those values being 0, 1 and 2 in the
  // order waypoints, routes, track.
  const std::array<bool, 3> selected = {choices.waypoints, choices.routes, choices.track};
  // Copies, since the check may fill in the files and change the route-point choice that the
  // uploads then use.
  std::array<std::optional<std::string>, 3> files = choices.files;
  RoutePoints route_points = choices.route_points;
  if (choices.check_first || choices.dry_run) {
    const UploadCheck check = CheckUploads(session, ui, selected, choices.format, choices.folder, now, files, route_points);
    const bool any_file = std::any_of(files.begin(), files.end(), [](const auto& f) { return f.has_value(); });
    // A check that stopped, or one where no file was chosen, marks each selected kind with the
    // stop reason or kNotChosen and ends the command.
    if (check.stopped || !any_file) {
      for (std::size_t k = 0; k < selected.size(); ++k) {
        if (selected[k]) report.outcomes[k] = check.stopped.value_or(UploadOutcome::kNotChosen);
      }
      Disconnect(session, ui);
      ui.LogMessage("  ");
      return report;
    }
    // Writing goes on only outside a dry run, with no refusals, and when the person answers yes.
    const bool go_on = !choices.dry_run && !check.refusals &&
                       ui.ShowMessage(kGoOnQuestion, ui.Text(TextId::kWrite), MessageButtons::kYesNo) == MessageAnswer::kYes;
    if (!go_on) {
      // A declined question or any refusal marks the report as refused by the check; a dry run
      // without refusals does not.
      report.refused_by_check = !choices.dry_run || check.refusals;
      Disconnect(session, ui);
      ui.LogMessage("  ");
      return report;
    }
  }

  for (const DataKind kind : kDataKinds) {
    const auto k = static_cast<std::size_t>(kind);
    if (!selected[k]) continue;
    // After a check the files are known; a dialog cancelled there skips the upload.
    if ((choices.check_first || choices.dry_run) && !files[k]) continue;
    const UploadSource source{choices.format, choices.folder, files[k]};
    UploadOutcome outcome = UploadOutcome::kDone;
    switch (kind) {
      case DataKind::kWaypoints: outcome = UploadWaypoints(session, ui, source, now); break;
      case DataKind::kRoutes: outcome = UploadRoutes(session, ui, source, route_points, now); break;
      case DataKind::kTrack: outcome = UploadTrack(session, ui, source); break;
    }
    report.outcomes[k] = outcome;
    // After a lost link or a cancel, the remaining kinds keep no outcome.
    if (outcome == UploadOutcome::kLinkLost || outcome == UploadOutcome::kCancelled) break;
  }
  const bool link_alive = session.link && !session.link->Lost();
  const bool cancelled = std::any_of(report.outcomes.begin(), report.outcomes.end(),
                                     [](const auto& o) { return o == UploadOutcome::kCancelled; });
  // The counts are read once more only while the link is up and nothing was cancelled.
  if (link_alive && !cancelled) RefreshDeviceInfo(session, ui);
  Disconnect(session, ui);
  ui.LogMessage("  ");
  return report;
}

DeleteReport DeleteCommand(DeviceSession& session, Ui& ui, const DeleteChoices& choices) {
  DeleteReport report;
  if (ui.IsBusy()) return report;
  report.connect = ConnectDevice(session, ui, true);
  if (*report.connect != ConnectResult::kConnected) return report;
  report.ran = true;
  ui.BeginProgress(100);
  ui.ReportProgress(0);
  ui.LogMessage(ui.Text(TextId::kCommandExecution));
  // Every decision below rests on the receiver's counts; without them nothing is deleted.
  const auto stopped = [&](InfoStatus status) {
    // Returns true when the refresh failed, logging a plain failure only when it was not an
    // interruption.
    if (status == InfoStatus::kOk) return false;
    report.any_failed = true;
    report.interrupted = status == InfoStatus::kLinkLost || status == InfoStatus::kCancelled;
    if (!report.interrupted) ui.LogMessage(ui.Text(TextId::kFailed));
    return true;
  };
  const auto step = [&](const StepResult& result) {
    // Logs the outcome of one deletion and returns whether it worked; an interruption is logged as
    // such instead and returns false.
    if (result.interrupted()) {
      report.interrupted = true;
      report.any_failed = true;
      LogInterruption(session, ui, Interruption(result));
      return false;
    }
    if (!result) report.any_failed = true;
    ui.LogMessage(ui.Text(result ? TextId::kSucceeded : TextId::kFailed));
    return static_cast<bool>(result);
  };

  if (!stopped(RefreshDeviceInfo(session, ui))) {
    bool go_on = true;
    if (choices.routes) {
      ui.LogMessage(ui.Text(TextId::kRoute));
      const StepResult deleted = DeleteAllRoutes(session);
      if (step(deleted)) ui.ResetSelector(Selector::kRoutes, "None");
      // A failed route deletion still goes on to the waypoints, since the refresh below decides;
      // only an interruption ends the rest.
      go_on = !deleted.interrupted();
    }
    ui.ReportProgress(20);
    // The counts are read again after deleting routes, so the waypoint decision sees what remains.
    if (go_on && !stopped(RefreshDeviceInfo(session, ui))) {
      // Waypoints are deleted only when the receiver reports no route left.
      if (choices.waypoints && session.info.route_count() == 0) {
        ui.LogMessage(ui.Text(TextId::kWaypoint));
        const StepResult deleted = DeleteAllWaypoints(session);
        if (step(deleted)) ui.ResetSelector(Selector::kWaypoints, "None");
        go_on = !deleted.interrupted();
      } else if (choices.waypoints) {
        report.any_failed = true;  // the routes that remain hold the waypoints
        report.waypoints_kept = true;
      }
      ui.ReportProgress(40);
      if (go_on && choices.track) {
        // The whole track area is erased, whatever length the track has.
        const std::uint32_t area = TrackAreaOf(session);
        ui.LogMessage(ui.Text(TextId::kTrack));
        step(EraseMemory(session, ui, area, kTrackAreaSize).result);
      }
    }
  }
  ui.ReportProgress(100);
  // After an interruption the counts are not read again before disconnecting.
  if (!report.interrupted) RefreshDeviceInfo(session, ui);
  Disconnect(session, ui);
  ui.LogMessage("  ");
  return report;
}

}  // namespace roamsync
