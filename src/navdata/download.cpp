/*
 * Copies the receiver's waypoints, routes and track into a folder named after today's local date,
 * one data file per kind in the chosen text format. DownloadNavigationData builds a DownloadRun,
 * calls Run and moves its produced paths and failure lines into the report. Run connects, fetches
 * the device information, makes the dated folder, then runs the waypoint, route and track phases
 * in that order, each only while the one before returned kDone. The waypoint phase leaves its raw
 * records in waypoints_ for the route phase, which frees them. A phase may hand its file to
 * gpsbabel for GPX and KML copies, and drops the data file once they are made unless asked to keep
 * it.
 */
#include "navdata/download.h"

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "device/connect.h"
#include "device/local_time.h"
#include "device/memory.h"
#include "link/waiting.h"
#include "navdata/formats/nmea.h"
#include "navdata/formats/text_format.h"
#include "navdata/formats/unicsv.h"
#include "navdata/navigation_reads.h"
#include "navdata/records.h"
#include "ui/output_file.h"

namespace roamsync {

namespace {
namespace fs = std::filesystem;

// Milliseconds waited between phases.
constexpr unsigned kPhasePauseMs = 100;

// Every dot becomes an underscore, including any in the folder or prefix part, so a name such as
// "a.b" gives "a_b" and an appended ".gpx" or ".NMEA" is the only extension.
std::string Underscored(std::string name) {
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}


// A view over the vector's bytes, not a copy: it is valid only while the vector lives and is not
// resized.
std::span<const std::uint8_t> Bytes(const std::vector<std::uint8_t>& v) { return {v.data(), v.size()}; }

// One run of the download: its names, what it has produced and what went wrong.
class DownloadRun {
 public:
  // options_ and counter_ are held by reference, so they must outlive the run;
  // DownloadNavigationData keeps the run local to one call.
  DownloadRun(DeviceSession& session, Ui& ui, const DownloadOptions& options, SequenceCounter& counter)
      : session_(session), ui_(ui), options_(options), format_(FormatOf(options.format)), counter_(counter) {}

  DownloadResult Run();
  // Full paths of the files the run left behind, in the order made; DropDataFile takes a path out
  // again.
  std::vector<std::string> produced;
  // One line per problem; Run turns a kDone result into kIncomplete when this is not empty.
  std::vector<std::string> failures;

 private:
  std::string T(TextId id) const { return ui_.Text(id); }
  std::string RelativeName(DataKind kind) const;
  // Plain concatenation, so output_folder must already end with a separator.
  std::string FullName(const std::string& relative) const { return options_.output_folder + relative; }
  bool PrepareFolder();
  // The overwrite question of a data file; logs the abort when it is refused.
  bool MayWrite(const std::string& full);
  // Writes a file whole through the output-file service; reports and notes a failure.
  bool Save(const std::string& full, std::string_view text);
  // Only records the line; logging is left to the caller.
  void Fail(std::string what);
  // Logs that the receiver went away; what a phase returns then.
  DownloadResult LinkLost();
  // Logs that the person stopped the command; what a phase returns then.
  DownloadResult Cancelled();
  // The pause between phases, through which the window stays alive.
  void PhasePause() { PauseMs(ui_, kPhasePauseMs); }
  // Formatting and saving thousands of records takes long enough to be seen: it runs aside
  // while the window goes on.
  template <typename Work>
  auto Aside(Work&& work) {
    // Whatever the work returns is passed back to the phase.
    return RunWhileIdle(ui_, std::forward<Work>(work));
  }
  // The GPX and KML copies of a data file, made from exact_input when there is one (gpsbabel's
  // exact input for the kind), else from the data file; true when every copy was made.
  bool Export(DataKind kind, const std::string& relative, const WrittenFile& file, std::string_view exact_input);
  // Deletes a data file whose copies were made and removes it from produced.
  void DropDataFile(const std::string& full);
  void LogSkipped(int skipped);
  // Two log lines naming a data file that is kept; trailing_blank adds one space to the second.
  void LogKeep(TextId first, const char* what, const std::string& full, bool trailing_blank);

  DownloadResult WaypointPhase();
  DownloadResult RoutePhase();
  DownloadResult TrackPhase();

  DeviceSession& session_;
  Ui& ui_;
  const DownloadOptions& options_;
  const FileFormat& format_;
  SequenceCounter& counter_;
  // Set by PrepareFolder; RelativeName relies on it, so no phase runs before the folder is ready.
  std::string date_folder_;
  std::vector<std::uint8_t> waypoints_;  // kept for the route phase's look-ups
  // Starts true so that a run with no waypoints read does not stop the route file.
  bool waypoints_complete_ = true;
  bool converter_hung_ = false;  // a converter had to be stopped: no more are started
};

// Example: prefix "trip" and auto sequence with counter 7 give "<date folder>/tripN" followed by
// the serial text, "_007" and the kind's suffix. All three kinds share one counter value in a run
// and differ only by suffix.
std::string DownloadRun::RelativeName(DataKind kind) const {
  const std::string prefix = options_.prefix.value_or("");
  return date_folder_ + "/" + prefix + "N" + SerialText(session_.info.serial_number()) +
         SequenceSuffix(options_.format, kind, options_.auto_sequence, counter_.value);
}

// The folder name is year, month and day padded to 4, 2 and 2 digits, taken once at the start of
// the run.
bool DownloadRun::PrepareFolder() {
  const LocalTime now = CurrentLocalTime();
  date_folder_ = ZeroPad(now.year, 4) + ZeroPad(now.month, 2) + ZeroPad(now.day, 2);
  const std::string path = options_.output_folder + date_folder_;
  std::error_code ec;
  // An error while checking counts as "not a folder", and creation is tried next.
  if (fs::is_directory(path, ec)) {
    ui_.LogMessage(T(TextId::kFound) + " " + path);
    return true;
  }
  // The output folder itself is made here too, only once the run has got this far.
  if (fs::create_directories(path, ec)) {
    ui_.LogMessage(T(TextId::kCreate) + " " + path);
    return true;
  }
  // create_directories can return false with no error code when the path exists as something other
  // than a folder; that case gets its own reason.
  const std::string reason = ec ? ec.message() : "a file of that name is in the way";
  ui_.LogMessage(T(TextId::kCreate) + " " + path + " " + T(TextId::kFailed));
  ReportFileAccessError(ui_, path, reason);
  Fail("the folder " + path + " could not be made (" + reason + ")");
  return false;
}

// True lets the write go ahead; false is logged and recorded here, and each caller then returns
// kAborted.
bool DownloadRun::MayWrite(const std::string& full) {
  if (ConfirmOverwrite(ui_, full)) return true;
  ui_.LogMessage(full + " " + T(TextId::kExist) + "," + T(TextId::kAbort));
  Fail("stopped: " + full + " exists and was not to be overwritten");
  return false;
}

// The write runs through Aside so the window stays alive; only a file that was written joins
// produced.
bool DownloadRun::Save(const std::string& full, std::string_view text) {
  if (const FileResult written = Aside([&] { return WriteFileAtomically(full, text); }); !written) {
    ReportFileAccessError(ui_, full, written.reason);
    Fail(full + ": not written (" + written.reason + ")");
    return false;
  }
  produced.push_back(full);
  return true;
}

void DownloadRun::Fail(std::string what) { failures.push_back(std::move(what)); }

// The same failure text Run uses when a cancel comes during the connection.
DownloadResult DownloadRun::Cancelled() {
  ui_.LogMessage(CancelledMessage(ui_.Language()));
  Fail("cancelled: the command was stopped before it had finished");
  return DownloadResult::kCancelled;
}

DownloadResult DownloadRun::LinkLost() {
  ui_.LogMessage(UnpluggedMessage(session_, ui_.Language()));
  Fail("the receiver went away during the download");
  return DownloadResult::kLinkLost;
}

// Nothing is asked of gpsbabel when neither GPX nor KML is chosen, and that counts as success. The
// copies are named base plus ".gpx" or ".kml".
bool DownloadRun::Export(DataKind kind, const std::string& relative, const WrittenFile& file,
                         std::string_view exact_input) {
  const ExportChoices choices{options_.outputs.gpx, options_.outputs.kml};
  if (!choices.gpx && !choices.kml) return true;
  const std::string base = options_.output_folder + Underscored(relative);
  // Records one failure line per chosen copy, logs each and makes Export return false.
  auto fail_all = [&](const std::string& why) {
    for (const bool gpx : {true, false}) {
      if (gpx ? !choices.gpx : !choices.kml) continue;
      Fail("\"" + base + (gpx ? ".gpx" : ".kml") + "\" not made: " + why);
      ui_.LogMessage(failures.back());
    }
    return false;
  };
  // One converter that never finished costs one time limit, not one per file.
  if (converter_hung_) return fail_all(options_.converter.program + " did not finish earlier in this run");
  // With no exact input, the data file itself is the converter's input, read as "ozi".
  ConverterInput input{FullName(relative), "ozi"};
  if (!exact_input.empty()) {
    // Beside the copies, gone again once the converter has finished with it.
    input.format = kExactInputFormat;
    // A temporary "base.csv" is written and input.path is handed to the call; DiscardFile removes
    // that path once the converter returns.
    if (const FileResult written = Aside([&] { return WriteTemporaryFile(base + ".csv", exact_input, input.path); });
        !written) {
      return fail_all("its input could not be written (" + written.reason + ")");
    }
  }
  const ExportResult exported =
      ExportWithGpsbabel(ui_, kind, input, base, choices, options_.converter, file.points);
  if (!exact_input.empty()) DiscardFile(input.path);
  // Once true, the early return above stops every later Export, so this assignment never sets it
  // back to false.
  converter_hung_ = exported.timed_out;
  produced.insert(produced.end(), exported.outputs.begin(), exported.outputs.end());
  for (const auto& failure : exported.failures) Fail(failure);
  return exported.ok();
}

void DownloadRun::DropDataFile(const std::string& full) {
  // The converters have finished by now (the export waits for them), so the input can go.
  std::error_code ec;
  // A failed delete is ignored; the path leaves produced either way.
  fs::remove(full, ec);
  produced.erase(std::remove(produced.begin(), produced.end(), full), produced.end());
}

void DownloadRun::LogSkipped(int skipped) {
  // Silent when no point was skipped; otherwise the count is logged with " pts".
  if (skipped > 0) ui_.LogMessage(T(TextId::kInvalidPointsSkipped) + "[" + std::to_string(skipped) + " pts]");
}

void DownloadRun::LogKeep(TextId first, const char* what, const std::string& full, bool trailing_blank) {
  ui_.LogMessage(T(first) + what);
  ui_.LogMessage(" \"" + full + "\" " + T(TextId::kCreate) + (trailing_blank ? " " : ""));
}

// Waypoints are read when either waypoints or routes are wanted, since the route file is built
// from them; with routes alone no waypoint file is asked about or written.
DownloadResult DownloadRun::WaypointPhase() {
  const std::uint16_t count = session_.info.waypoint_count();
  const bool wanted = options_.waypoints || options_.routes;  // routes need the waypoints
  if (!wanted || count == 0) return DownloadResult::kDone;

  ui_.LogMessage(T(TextId::kRead) + " " + T(TextId::kWaypoint) + "...");
  ui_.ReportProgress(0);
  // The bar first counts records and is set again below, after the overwrite question, to count
  // bytes.
  ui_.BeginProgress(count);
  const std::string relative = RelativeName(DataKind::kWaypoints);
  const std::string full = FullName(relative);
  // A refused overwrite stops the whole run before anything is read.
  if (options_.waypoints && !MayWrite(full)) return DownloadResult::kAborted;

  // The product is taken in 32 bits because the count is 16-bit and would overflow when multiplied
  // by the record size.
  ui_.BeginProgress(count * static_cast<std::uint32_t>(kRecordSize));
  WaypointTransfer transfer = ReadWaypointRecords(session_, ui_, count);
  if (transfer.link_lost) return LinkLost();
  if (transfer.cancelled) return Cancelled();
  // Kept even when short, so the route phase can see through waypoints_complete_ that they are
  // incomplete.
  waypoints_ = std::move(transfer.records);
  waypoints_complete_ = transfer.complete;
  if (!transfer.complete) {
    // Whole records received against the count reported, e.g. "3 of 10".
    const std::string got = std::to_string(waypoints_.size() / kRecordSize) + " of " + std::to_string(count);
    ui_.LogMessage(T(TextId::kWaypoint) + ": " + T(TextId::kFailedToReadData) + " (" + got + " records)");
    // A shortfall is only a failure of its own when a waypoint file was wanted; with routes alone
    // the route phase reports it.
    if (options_.waypoints) Fail("waypoints: only " + got + " records received; no waypoint file written");
  }

  if (options_.waypoints && transfer.complete) {
    // Filled from the offsets the writer listed; the record at offset 0 becomes the selected item.
    ui_.ResetSelector(Selector::kWaypoints, "None");
    const WrittenFile file =
        Aside([&] { return format_.write_waypoints(Bytes(waypoints_), {session_.info.serial_number(), count}); });
    for (const std::size_t at : file.listed) {
      const Record waypoint(waypoints_.data() + at);
      // Numbers are shown one-based and padded to three digits: number 4 appears as "[005]".
      ui_.AddSelectorItem(Selector::kWaypoints, "[" + ZeroPad(waypoint.number() + 1, 3) + "]" + waypoint.name(kWaypointNameSize),
                          at == 0);
    }
    if (Save(full, file.text)) {
      ui_.LogMessage(T(TextId::kWaypoint) + " " + T(TextId::kFile) + " " + T(TextId::kClosed));
      LogSkipped(file.skipped);
      // Only for formats gpsbabel reads: the copies come from a unicsv text of the listed
      // waypoints. For other formats the data file stays without a message.
      if (format_.gpsbabel_reads) {
        const bool exported =
            Export(DataKind::kWaypoints, relative, file, Aside([&] { return UnicsvWaypoints(Bytes(waypoints_), file.listed); }));
        // Keeping the WPT file wins; otherwise the data file goes only when every copy was made.
        if (options_.outputs.wpt) {
          LogKeep(TextId::kCreate, " OZI WPT... ", full, true);
        } else if (exported) {
          DropDataFile(full);
        } else {
          ui_.LogMessage("\"" + full + "\" is kept: a copy could not be made from it");
        }
      }
    }
  }
  PhasePause();
  return DownloadResult::kDone;
}

DownloadResult DownloadRun::RoutePhase() {
  const std::uint8_t count = session_.info.route_count();
  // The count is 8-bit; routes not wanted or none on the receiver end the phase at once.
  if (!options_.routes || count == 0) return DownloadResult::kDone;

  ui_.LogMessage(T(TextId::kRead) + " " + T(TextId::kRoute));
  ui_.BeginProgress(count);
  ui_.ReportProgress(0);
  ui_.ResetSelector(Selector::kRoutes, "None");
  const RouteTransfer transfer = ReadRouteRecords(session_, ui_, count);
  if (transfer.link_lost) return LinkLost();
  if (transfer.cancelled) return Cancelled();
  for (const int lost : transfer.lost) {
    ui_.LogMessage(T(TextId::kRoute) + " " + std::to_string(lost) + ": " + T(TextId::kFailedToReadData));
  }
  // The phase still returns kDone so the track is read; the recorded failure makes the run
  // kIncomplete at its end.
  if (!transfer.lost.empty() || !waypoints_complete_) {
    // A route file without all its routes, or with points whose waypoints did not come, is not
    // the receiver's routes: none is written.
    Fail(transfer.lost.empty() ? "routes: not written, because not every waypoint they refer to was received"
                               : "routes: " + std::to_string(transfer.lost.size()) + " of " + std::to_string(count) +
                                     " not received; no route file written");
    // The waypoints are needed by no later phase, so they are freed on both paths.
    waypoints_.clear();
    PhasePause();
    return DownloadResult::kDone;
  }

  const std::string relative = RelativeName(DataKind::kRoutes);
  const std::string full = FullName(relative);
  // The overwrite question comes only after all routes were read whole.
  if (!MayWrite(full)) return DownloadResult::kAborted;
  ui_.LogMessage(T(TextId::kWrite) + " " + T(TextId::kRoute) + "\r\n" + full);
  // The route writer is given the waypoints so it can resolve the points the routes refer to.
  const WrittenFile file = Aside([&] {
    return format_.write_routes(Bytes(transfer.records), transfer.received, Bytes(waypoints_),
                                {session_.info.serial_number(), count});
  });
  for (std::size_t i = 0; i < file.listed.size(); ++i) {
    // Progress moves by one for each listed route, against the route count set at the start.
    ui_.ReportProgress(static_cast<std::int64_t>(i + 1));
    const Record header(transfer.records.data() + file.listed[i]);
    ui_.AddSelectorItem(Selector::kRoutes, "[" + ZeroPad(header.route_number() + 1, 3) + "]" + header.name(kRouteNameSize),
                        i == 0);
  }
  // No exact input: the route data file itself goes to gpsbabel, and it is kept whether or not the
  // copies are made.
  if (Save(full, file.text) && format_.gpsbabel_reads) Export(DataKind::kRoutes, relative, file, {});
  waypoints_.clear();
  PhasePause();
  return DownloadResult::kDone;
}

DownloadResult DownloadRun::TrackPhase() {
  const DeviceInfo& info = session_.info;
  // No track is read unless the track is wanted, the receiver's track flag is set and it reports
  // at least one point.
  if (!options_.track || info.track_flag() == 0 || info.track_point_count() == 0) return DownloadResult::kDone;

  ui_.ReportProgress(0);
  ui_.LogMessage(T(TextId::kRead) + " " + T(TextId::kTrack));
  const std::string relative = RelativeName(DataKind::kTrack);
  const std::string full = FullName(relative);
  // Asked before reading, so a refusal costs no transfer.
  if (!MayWrite(full)) return DownloadResult::kAborted;
  ui_.LogMessage(T(TextId::kWrite) + " " + T(TextId::kTrack) + "\r\n" + full);

  std::uint32_t points = info.track_point_count();
  // More points than kTrackCapacity are cut to the first kTrackCapacity, and the cut is logged.
  if (points > static_cast<std::uint32_t>(kTrackCapacity)) {
    ui_.LogMessage("The receiver reports " + std::to_string(points) + " track points; the first " +
                   std::to_string(kTrackCapacity) + " are read.");
    points = kTrackCapacity;
  }
  const std::uint32_t bytes = points * static_cast<std::uint32_t>(kRecordSize);
  ui_.BeginProgress(bytes);
  const TrackTransfer track = ReadVerifiedTrack(session_, ui_, info.track_address(), bytes);
  // Only a verified track goes on; every other outcome returns here with no track file written.
  switch (track.check) {
    case TrackCheck::kVerified:
      ui_.LogMessage(T(TextId::kTrack) + " verified: checksum " + HexWord(track.receiver_sum));
      break;
    case TrackCheck::kLinkLost: return LinkLost();
    case TrackCheck::kCancelled: return Cancelled();
    case TrackCheck::kIncomplete:
      // An incomplete track is reported and leaves no file behind.
      ui_.LogMessage(T(TextId::kTrack) + ": " + T(TextId::kFailedToReadData) + " (" + std::to_string(track.got) +
                     " of " + std::to_string(bytes) + " bytes)");
      Fail("track: only " + std::to_string(track.got) + " of " + std::to_string(bytes) + " bytes received; no track file written");
      // kTrackIncomplete is not changed by Run's later steps, so a cancel after it does not turn
      // the run into kCancelled.
      return DownloadResult::kTrackIncomplete;
    case TrackCheck::kMismatch:
      ui_.LogMessage(T(TextId::kTrack) + ": " + T(TextId::kFailedToReadData));
      ui_.LogMessage("Track checksum: the receiver says " + HexWord(track.receiver_sum) + ", the bytes received add up to " +
                     HexWord(track.received_sum));
      Fail("track: the bytes received do not match the receiver's checksum; no track file written");
      return DownloadResult::kTrackIncomplete;
    case TrackCheck::kNoChecksum:
      ui_.LogMessage(T(TextId::kTrack) + ": " + T(TextId::kFailedToReadData) +
                     " (the receiver did not answer the checksum requests)");
      Fail("track: could not be checked against the receiver's checksum; no track file written");
      return DownloadResult::kTrackIncomplete;
  }

  // Only the bytes actually received are formatted.
  const std::span<const std::uint8_t> records(track.bytes.data(), track.got);
  const WrittenFile file = Aside([&] { return format_.write_track(records, {info.serial_number(), 0}); });
  LogSkipped(file.skipped);
  const bool saved = Save(full, file.text);

  // The NMEA companion is written even when the track file could not be saved.
  if (options_.outputs.nmea) {
    // Replaced without asking, as the track file's companion.
    std::string text;
    // FormatNmea returns how many points it skipped, which is logged like the writer's count.
    LogSkipped(Aside([&] { return FormatNmea(records, text); }));
    Save(options_.output_folder + Underscored(relative) + ".NMEA", text);
  }
  // No data file means nothing to export; the failure from Save makes the run kIncomplete.
  if (!saved) return DownloadResult::kDone;
  ui_.LogMessage(T(TextId::kTrack) + " " + T(TextId::kFile) + " " + T(TextId::kClosed));
  // No export runs for a format gpsbabel does not read, and exported is then true.
  const bool exported = !format_.gpsbabel_reads || Export(DataKind::kTrack, relative, file, Aside([&] { return UnicsvTrack(records); }));
  // Keeping the PLT file wins; otherwise the data file goes when exported is true, else it is kept
  // with a message.
  if (options_.outputs.plt) {
    LogKeep(TextId::kTrack, " OZI PLT ...", full, false);
  } else if (exported) {
    DropDataFile(full);
  } else {
    ui_.LogMessage("\"" + full + "\" is kept: a copy could not be made from it");
  }
  return DownloadResult::kDone;
}

DownloadResult DownloadRun::Run() {
  if (!Connect(session_, ui_, true)) {
    // A failed connection returns before the counter moves and before Disconnect.
    if (session_.last_connect == ConnectResult::kCancelled) {
      Fail("cancelled: the command was stopped before it had finished");
      return DownloadResult::kCancelled;
    }
    // Any outcome other than cancel or link loss returns kConnectFailed with no failure line.
    if (session_.last_connect != ConnectResult::kLinkLost) return DownloadResult::kConnectFailed;
    Fail("the receiver went away during the download");
    return DownloadResult::kLinkLost;
  }
  DownloadResult result = DownloadResult::kDone;
  bool informed = false;
  // A lost link records no failure line here; the check after the phases adds one if none was
  // recorded.
  switch (RefreshDeviceInfo(session_, ui_)) {  // it logs what went wrong
    case InfoStatus::kOk: informed = true; break;
    case InfoStatus::kLinkLost: result = DownloadResult::kLinkLost; break;
    case InfoStatus::kCancelled:
      Fail("cancelled: the command was stopped before it had finished");
      result = DownloadResult::kCancelled;
      break;
    default: Fail("the receiver's device information was not received; nothing could be read"); break;
  }
  // Without the device information there is nothing to read, and no folder is made for it.
  if (informed && !PrepareFolder()) result = DownloadResult::kAborted;
  // The default case leaves result at kDone, so it becomes kIncomplete here; kLinkLost and
  // kCancelled are kept as set.
  if (!informed) result = result == DownloadResult::kDone ? DownloadResult::kIncomplete : result;
  if (result == DownloadResult::kDone) result = WaypointPhase();
  if (result == DownloadResult::kDone) result = RoutePhase();
  if (result == DownloadResult::kDone) result = TrackPhase();
  if (result == DownloadResult::kLinkLost && failures.empty()) Fail("the receiver went away during the download");
  // Moves once for every run that connected, whatever its result, so the next run uses the next
  // number.
  if (options_.auto_sequence) ++counter_.value;
  Disconnect(session_, ui_);
  if (result == DownloadResult::kDone && !failures.empty()) result = DownloadResult::kIncomplete;
  // A cancel that cut something short (a converter stopped, a question answered no by Ctrl-C)
  // ends the run as cancelled; one that came after everything was made leaves it complete.
  if ((result == DownloadResult::kIncomplete || result == DownloadResult::kAborted) && session_.rx.CancelRequested()) {
    ui_.LogMessage(CancelledMessage(ui_.Language()));
    result = DownloadResult::kCancelled;
  }
  return result;
}
}  // namespace

// The suffix is the format's table entry for the kind. With auto sequence, 7 gives "_007" followed
// by that suffix.
std::string SequenceSuffix(TextFormat format, DataKind kind, bool auto_sequence, std::uint16_t sequence) {
  const std::string suffix(FormatOf(format).suffix[static_cast<std::size_t>(kind)]);
  return auto_sequence ? "_" + ZeroPad(sequence, 3) + suffix : suffix;
}

// The run lives only for this call; its lists are moved into the report after Run returns.
DownloadReport DownloadNavigationData(DeviceSession& session, Ui& ui, const DownloadOptions& options,
                                      SequenceCounter& counter) {
  DownloadRun run(session, ui, options, counter);
  DownloadReport report;
  report.result = run.Run();
  report.files = std::move(run.produced);
  report.failures = std::move(run.failures);
  return report;
}

}  // namespace roamsync
