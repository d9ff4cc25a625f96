#include "navdata/download.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "device/connect.h"
#include "link/clock.h"
#include "link/command_set.h"
#include "link/frame.h"
#include "link/transactions.h"
#include "navdata/gpsbabel_export.h"
#include "navdata/nmea_writer.h"
#include "navdata/records.h"
#include "navdata/text_format.h"
#include "ui/ui_text.h"

namespace roamsync {

namespace {
namespace fs = std::filesystem;

// String-table rows of the download's log lines.
constexpr int kRowReadFailed = 41;
constexpr int kRowFileAccess = 46;
constexpr int kRowSkipped = 58;
constexpr int kRowCreate = 59;
constexpr int kRowFound = 60;
constexpr int kRowFailed = 62;
constexpr int kRowOverwrite = 64;
constexpr int kRowAbort = 65;
constexpr int kRowExist = 66;
constexpr int kRowFile = 67;
constexpr int kRowClosed = 69;
constexpr int kRowRead = 23;
constexpr int kRowRoute = 25;
constexpr int kRowTrack = 31;
constexpr int kRowWaypoint = 34;
constexpr int kRowWrite = 36;

constexpr unsigned kPhasePauseMs = 100;
constexpr std::size_t kSpareBytes = 128;  // room the buffers keep beyond the announced counts
constexpr std::size_t kRouteBytes = kRecordsPerRoute * kRecordSize;
constexpr int kKindWaypoints = 0, kKindRoutes = 1, kKindTrack = 2;
constexpr const char* kSuffixes[3][3] = {{".WPT", ".RTE", ".PLT"}, {".WP", ".RT", ".TK"}, {".BWP", ".BRT", ".BTK"}};

std::string_view AsText(const std::vector<std::uint8_t>& bytes, std::size_t size) {
  return {reinterpret_cast<const char*>(bytes.data()), size};
}

std::string Underscored(std::string name) {
  std::replace(name.begin(), name.end(), '.', '_');
  return name;
}

std::string LocalDateFolder() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return ZeroPad(local.tm_year + 1900, 4) + ZeroPad(local.tm_mon + 1, 2) + ZeroPad(local.tm_mday, 2);
}

// One run of the download: its names, its open file and what it has produced.
class DownloadRun {
 public:
  DownloadRun(DeviceSession& session, Ui& ui, const DownloadOptions& options, SequenceCounter& counter)
      : session_(session), ui_(ui), options_(options), counter_(counter) {}

  int Run();
  std::vector<std::string> produced;

 private:
  enum class Opened : std::uint8_t { kOk, kAbort, kUnwritable };

  std::string T(int row) const { return std::string(UiTextIn(row, ui_.Language())); }
  std::string RelativeName(int kind) const;
  std::string FullName(const std::string& relative) const { return options_.output_folder + relative; }
  bool PrepareFolder();
  Opened OpenDataFile(const std::string& relative, std::ofstream& file, const std::string& log_before_create = {});
  // Writes to the data file when it could be created; an unwritable file was reported already.
  static void Write(std::ofstream& file, std::string_view bytes);
  void Export(ExportKind kind, const std::string& relative);
  void DropDataFile(const std::string& relative);
  void LogSkipped(int skipped);
  void LogKeep(int first_row, const char* what, const std::string& full, bool trailing_blank);

  int WaypointPhase();
  int RoutePhase();
  int TrackPhase();

  DeviceSession& session_;
  Ui& ui_;
  const DownloadOptions& options_;
  SequenceCounter& counter_;
  std::string date_folder_;
  std::vector<std::uint8_t> waypoints_;  // kept for the route phase's look-ups
  ConverterNotice converter_;
};

std::string DownloadRun::RelativeName(int kind) const {
  const std::string prefix = options_.prefix.value_or("");
  return date_folder_ + "/" + prefix + "N" + ZeroPad(session_.info.serial_number(), 8) +
         SequenceSuffix(options_.format, kind, options_.auto_sequence, counter_.value);
}

bool DownloadRun::PrepareFolder() {
  date_folder_ = LocalDateFolder();
  const std::string path = options_.output_folder + date_folder_;
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    ui_.LogMessage(T(kRowFound) + " " + path);
    return true;
  }
  if (fs::create_directory(path, ec)) {
    ui_.LogMessage(T(kRowCreate) + " " + path);
    return true;
  }
  ui_.LogMessage(T(kRowCreate) + " " + path + " " + T(kRowFailed));
  return false;
}

DownloadRun::Opened DownloadRun::OpenDataFile(const std::string& relative, std::ofstream& file,
                                              const std::string& log_before_create) {
  const std::string full = FullName(relative);
  std::error_code ec;
  if (fs::exists(full, ec)) {
    const MessageAnswer answer =
        ui_.ShowMessage(full, UiText(kRowOverwrite, ui_.Language()), MessageButtons::kOkCancel);
    if (answer != MessageAnswer::kOk) {
      ui_.LogMessage(full + " " + T(kRowExist) + "," + T(kRowAbort));
      return Opened::kAbort;
    }
  }
  if (!log_before_create.empty()) ui_.LogMessage(log_before_create);
  file.open(full, std::ios::binary | std::ios::trunc);
  if (!file) {
    // Say so, instead of formatting into a file that is not there.
    ui_.LogMessage(T(kRowFileAccess) + full);
    return Opened::kUnwritable;
  }
  produced.push_back(full);
  return Opened::kOk;
}

void DownloadRun::Write(std::ofstream& file, std::string_view bytes) {
  if (file.is_open()) file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void DownloadRun::Export(ExportKind kind, const std::string& relative) {
  const ExportChoices choices{options_.outputs.gpx, options_.outputs.kml};
  const auto outputs =
      ExportWithGpsbabel(ui_, kind, FullName(relative), options_.output_folder + Underscored(relative), choices, converter_);
  produced.insert(produced.end(), outputs.begin(), outputs.end());
}

void DownloadRun::DropDataFile(const std::string& relative) {
  // The converters have finished by now (ExportWithGpsbabel waits), so the input can go.
  const std::string full = FullName(relative);
  std::error_code ec;
  fs::remove(full, ec);
  produced.erase(std::remove(produced.begin(), produced.end(), full), produced.end());
}

void DownloadRun::LogSkipped(int skipped) {
  if (skipped > 0) ui_.LogMessage(T(kRowSkipped) + "[" + std::to_string(skipped) + " pts]");
}

void DownloadRun::LogKeep(int first_row, const char* what, const std::string& full, bool trailing_blank) {
  ui_.LogMessage(T(first_row) + what);
  ui_.LogMessage(" \"" + full + "\" " + T(kRowCreate) + (trailing_blank ? " " : ""));
}

int DownloadRun::WaypointPhase() {
  const std::uint16_t count = session_.info.waypoint_count();
  const bool wanted = options_.waypoints || options_.routes;  // routes need the waypoints
  if (!wanted || count == 0) return kDownloadDone;

  ui_.LogMessage(T(kRowRead) + " " + T(kRowWaypoint) + "...");
  ui_.ReportProgress(0);
  ui_.BeginProgress(count);
  const std::string relative = RelativeName(kKindWaypoints);
  std::ofstream file;
  Opened opened = Opened::kOk;
  if (options_.waypoints) {
    opened = OpenDataFile(relative, file);
    if (opened == Opened::kAbort) return kDownloadAborted;
  }

  ui_.BeginProgress(count * static_cast<std::uint32_t>(kRecordSize));
  waypoints_.clear();
  waypoints_.reserve(count * kRecordSize + kSpareBytes);
  const CommandSpec& read = *FindCommand(MID_READ_WAYPOINTS);
  int failures = 0;
  for (std::uint32_t next = 0; next < count && failures < read.attempts;) {
    const auto n = static_cast<std::uint16_t>(std::min<std::uint32_t>(count - next, kWaypointsPerRead));
    if (QueryRequest(*session_.link, session_.rx, read, next, n, 1)) {
      const auto reply = session_.rx.ReplyPayload();
      // Never more than was asked for: the buffer is sized from the announced count.
      const std::size_t take = std::min<std::size_t>(reply.size(), n * kRecordSize);
      waypoints_.insert(waypoints_.end(), reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(take));
      next += n;
    } else {
      ++failures;
    }
    ui_.ReportProgress(static_cast<std::int64_t>(waypoints_.size()));
  }

  if (options_.waypoints) {
    Write(file, WaypointFileHeader(options_.format, session_.info.serial_number(), count));
    std::uint16_t counter = 1;
    int skipped = 0;
    ui_.ResetSelector(Selector::kWaypoints, "None");
    if (options_.format == TextFormat::kRaw) {
      Write(file, AsText(waypoints_, waypoints_.size()));
    } else {
      for (std::size_t at = 0; at + kRecordSize <= waypoints_.size(); at += kRecordSize) {
        const Record waypoint(waypoints_.data() + at);
        if (!waypoint.in_use()) {
          ++skipped;
          continue;
        }
        Write(file, FormatWaypoint(waypoint, options_.format, counter));
        ui_.AddSelectorItem(Selector::kWaypoints,
                            "[" + ZeroPad(waypoint.number() + 1, 3) + "]" + waypoint.name(kWaypointNameSize), at == 0);
      }
    }
    file.close();
    ui_.LogMessage(T(kRowWaypoint) + " " + T(kRowFile) + " " + T(kRowClosed));
    LogSkipped(skipped);
    if (options_.format == TextFormat::kOzi && opened == Opened::kOk) {
      Export(ExportKind::kWaypoints, relative);
      if (options_.outputs.wpt) {
        LogKeep(kRowCreate, " OZI WPT... ", FullName(relative), true);
      } else {
        DropDataFile(relative);
      }
    }
  }
  DelayMs(kPhasePauseMs);
  return kDownloadDone;
}

int DownloadRun::RoutePhase() {
  const std::uint8_t count = session_.info.route_count();
  if (!options_.routes || count == 0) return kDownloadDone;

  ui_.LogMessage(T(kRowRead) + " " + T(kRowRoute));
  ui_.BeginProgress(count);
  ui_.ReportProgress(0);
  ui_.ResetSelector(Selector::kRoutes, "None");
  std::vector<std::uint8_t> routes;
  routes.reserve(count * kRouteBytes + kSpareBytes);
  int received = 0;
  const CommandSpec& read = *FindCommand(MID_READ_ROUTE);
  for (std::uint32_t r = 0; r < count; ++r) {
    ui_.ReportProgress(r + 1);
    if (!QueryRequest(*session_.link, session_.rx, read, r, 0, 1)) continue;  // a lost route is skipped
    const auto reply = session_.rx.ReplyPayload();
    const std::size_t take = std::min(reply.size() - reply.size() % kRecordSize, kRouteBytes);
    if (take == 0) continue;
    const std::size_t start = routes.size();
    routes.insert(routes.end(), reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(take));
    // Only the first record of a route may look like a route header.
    for (std::size_t at = start + kRecordSize; at < routes.size(); at += kRecordSize) {
      if (LoadU16(&routes[at]) == kRouteHeaderType) StoreU16(&routes[at], 0xFFFF);
    }
    ++received;
  }

  const std::string relative = RelativeName(kKindRoutes);
  std::ofstream file;
  const Opened opened = OpenDataFile(relative, file);
  if (opened == Opened::kAbort) return kDownloadAborted;
  ui_.LogMessage(T(kRowWrite) + " " + T(kRowRoute) + "\r\n" + FullName(relative));
  Write(file, RouteFileHeader(options_.format, session_.info.serial_number(), count));
  if (options_.format == TextFormat::kRaw) {
    Write(file, AsText(routes, routes.size()));
  } else {
    std::size_t at = 0;
    for (int position = 0; position < received && at + kRecordSize <= routes.size(); ++position) {
      ui_.ReportProgress(position + 1);
      const std::span<const std::uint8_t> rest(routes.data() + at, routes.size() - at);
      Write(file, FormatRoute(rest, options_.format, waypoints_, nullptr));
      const Record header(routes.data() + at);
      ui_.AddSelectorItem(Selector::kRoutes,
                          "[" + ZeroPad(header.route_number() + 1, 3) + "]" + header.name(kRouteNameSize), position == 0);
      // The next route starts at the next header within ten records, else ten records on.
      std::size_t step = 1;
      while (step < kRecordsPerRoute && at + step * kRecordSize + kRecordSize <= routes.size() &&
             LoadU16(&routes[at + step * kRecordSize]) != kRouteHeaderType) {
        ++step;
      }
      at += step * kRecordSize;
    }
  }
  file.close();
  if (options_.format == TextFormat::kOzi && opened == Opened::kOk) Export(ExportKind::kRoutes, relative);
  waypoints_.clear();
  DelayMs(kPhasePauseMs);
  return kDownloadDone;
}

int DownloadRun::TrackPhase() {
  const DeviceInfo& info = session_.info;
  if (!options_.track || info.track_flag() == 0 || info.track_point_count() == 0) return kDownloadDone;

  ui_.ReportProgress(0);
  ui_.LogMessage(T(kRowRead) + " " + T(kRowTrack));
  const std::string relative = RelativeName(kKindTrack);
  std::ofstream file;
  const Opened opened = OpenDataFile(relative, file, T(kRowWrite) + " " + T(kRowTrack) + "\r\n" + FullName(relative));
  if (opened == Opened::kAbort) return kDownloadAborted;

  std::uint32_t points = info.track_point_count();
  if (points > static_cast<std::uint32_t>(kTrackCapacity)) {
    ui_.LogMessage("The receiver reports " + std::to_string(points) + " track points; the first " +
                   std::to_string(kTrackCapacity) + " are read.");
    points = kTrackCapacity;
  }
  const std::uint32_t bytes = points * static_cast<std::uint32_t>(kRecordSize);
  std::vector<std::uint8_t> track(bytes + kRecordSize);
  ui_.BeginProgress(bytes);
  const std::uint32_t got = ReadTrackMemory(session_, ui_, info.track_address(), bytes, track.data());
  if (got == 0 || got < bytes) {
    // An incomplete track is reported and leaves no empty file behind.
    ui_.LogMessage(T(kRowTrack) + ": " + T(kRowReadFailed) + " (" + std::to_string(got) + " of " +
                   std::to_string(bytes) + " bytes)");
    file.close();
    if (opened == Opened::kOk) DropDataFile(relative);
    return kDownloadTrackIncomplete;
  }

  const std::span<const std::uint8_t> records(track.data(), got);
  Write(file, TrackFileHeader(options_.format, info.serial_number()));
  if (options_.format == TextFormat::kRaw) {
    Write(file, AsText(track, got));
  } else {
    std::string text;
    text.reserve(points * 192 + 256);
    const int written = FormatTrack(records.first(bytes), options_.format, text);
    LogSkipped(static_cast<int>(points) - written);
    Write(file, text);
  }
  file.close();

  if (options_.outputs.nmea) {
    const std::string nmea = options_.output_folder + Underscored(relative) + ".NMEA";
    std::ofstream out(nmea, std::ios::binary | std::ios::trunc);
    if (out) {
      std::string text;
      text.reserve(points * 192 + 256);
      LogSkipped(FormatNmea(records, text));
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      produced.push_back(nmea);
    } else {
      ui_.LogMessage(T(kRowFileAccess) + nmea);
    }
  }
  ui_.LogMessage(T(kRowTrack) + " " + T(kRowFile) + " " + T(kRowClosed));
  if (opened != Opened::kOk) return kDownloadDone;
  if (options_.format == TextFormat::kOzi) Export(ExportKind::kTrack, relative);
  if (options_.outputs.plt) {
    LogKeep(kRowTrack, " OZI PLT ...", FullName(relative), false);
  } else {
    DropDataFile(relative);
  }
  return kDownloadDone;
}

int DownloadRun::Run() {
  if (!Connect(session_, ui_, true)) return kDownloadConnectFailed;
  RefreshDeviceInfo(session_, ui_);
  int result = PrepareFolder() ? kDownloadDone : kDownloadAborted;
  if (result == kDownloadDone) result = WaypointPhase();
  if (result == kDownloadDone) result = RoutePhase();
  if (result == kDownloadDone) result = TrackPhase();
  if (options_.auto_sequence) ++counter_.value;
  Disconnect(session_, ui_);
  return result;
}
}  // namespace

std::string SequenceSuffix(TextFormat format, int kind, bool auto_sequence, std::uint16_t sequence) {
  const char* suffix = kSuffixes[static_cast<int>(format) % 3][kind];
  return auto_sequence ? "_" + ZeroPad(sequence, 3) + suffix : std::string(suffix);
}

DownloadReport DownloadNavigationData(DeviceSession& session, Ui& ui, const DownloadOptions& options,
                                      SequenceCounter& counter) {
  DownloadRun run(session, ui, options, counter);
  DownloadReport report;
  report.result = run.Run();
  report.files = std::move(run.produced);
  return report;
}

}  // namespace roamsync
