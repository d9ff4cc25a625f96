/*
 * Works out which form a user's text or record file has and hands it to the matching reader.
 * RecogniseFile compares the first kRecognisedBytes with the Waypoint+ header for the kind, then
 * the OziExplorer one, then the CSV header (waypoints only), and last tests whether the bytes look
 * like receiver records. The three Read…File functions switch on that form and return none for
 * forms they do not read. Raw images are copied as whole records up to a limit, and raw routes are
 * regrouped so each stored route fills the same fixed number of records.
 */
#include "navdata/formats/file_readers.h"

#include <algorithm>

#include "link/frame.h"
#include "navdata/formats/csv_waypoints.h"
#include "navdata/formats/ozi.h"
#include "navdata/records.h"

namespace roamsync {

namespace {
// The order the forms are tried in.
constexpr TextFormat kReadOrder[] = {TextFormat::kWaypointPlus, TextFormat::kOzi};

// Only the two formats of kReadOrder are passed here; anything that is not kOzi maps to Waypoint+.
FileForm FormOf(TextFormat format) { return format == TextFormat::kOzi ? FileForm::kOzi : FileForm::kWaypointPlus; }

// Records of this type that follow a route header belong to that route.
constexpr std::uint16_t kRouteListType = 0x2010;

// The size must be a non-zero whole number of records, and only the first record is checked:
// waypoints by type, routes by header type and the in-use byte 31, track by mark byte 30 and byte
// 31.
bool IsRawImage(std::string_view image, DataKind kind) {
  if (image.empty() || image.size() % kRecordSize != 0) return false;
  const auto* first = reinterpret_cast<const std::uint8_t*>(image.data());
  switch (kind) {
    case DataKind::kWaypoints: return LoadU16(first) == kWaypointType;
    case DataKind::kRoutes: return LoadU16(first) == kRouteHeaderType && first[31] == kRecordInUse;
    case DataKind::kTrack: return first[30] == kWaypointMark && first[31] == kRecordInUse;
  }
  return false;
}
}  // namespace

bool StartsWithHeader(std::string_view image, std::string_view header) {
  // A header shorter than kRecognisedBytes never matches, so an empty header matches nothing.
  if (header.size() < kRecognisedBytes || image.size() < kRecognisedBytes) return false;
  return image.substr(0, kRecognisedBytes) == header.substr(0, kRecognisedBytes);
}

FileForm RecogniseFile(std::string_view image, DataKind kind) {
  for (const TextFormat format : kReadOrder) {
    // Format headers are tried first, so a file that starts with one is never taken as CSV or raw.
    if (StartsWithHeader(image, FormatOf(format).header[static_cast<std::size_t>(kind)])) return FormOf(format);
  }
  if (kind == DataKind::kWaypoints && StartsWithHeader(image, kCsvWaypointHeader)) return FileForm::kCsv;
  if (IsRawImage(image, kind)) return FileForm::kRaw;
  return FileForm::kUnknown;
}

std::optional<ReadRecords> ReadWaypointFile(std::string_view image, const LocalTime& now) {
  switch (RecogniseFile(image, DataKind::kWaypoints)) {
    case FileForm::kWaypointPlus: return FormatOf(TextFormat::kWaypointPlus).read_waypoints(image, now);
    case FileForm::kOzi: return FormatOf(TextFormat::kOzi).read_waypoints(image, now);
    case FileForm::kCsv: return ReadCsvWaypoints(image, now);
    case FileForm::kRaw: return ReadRawRecords(image, kWaypointReadLimit);
    case FileForm::kUnknown: break;
  }
  return std::nullopt;
}

std::optional<ReadRecords> ReadTrackFile(std::string_view image) {
  switch (RecogniseFile(image, DataKind::kTrack)) {
    case FileForm::kWaypointPlus: return FormatOf(TextFormat::kWaypointPlus).read_track(image);
    case FileForm::kOzi: return FormatOf(TextFormat::kOzi).read_track(image);
    case FileForm::kRaw: return ReadRawRecords(image, kTrackReadLimit);
    // CSV holds waypoints only, so a CSV track gives none.
    case FileForm::kCsv:
    case FileForm::kUnknown: break;
  }
  return std::nullopt;
}

std::optional<ReadRecords> ReadRouteFileByNumber(std::string_view image) {
  switch (RecogniseFile(image, DataKind::kRoutes)) {
    case FileForm::kOzi: return ReadOziRouteByNumber(image);
    case FileForm::kRaw: return ReadRawRoutes(image);
    case FileForm::kWaypointPlus:  // Waypoint+ route files are written, not read
    case FileForm::kCsv:
    case FileForm::kUnknown: break;
  }
  return std::nullopt;
}

ReadRecords ReadRawRecords(std::string_view image, std::size_t limit) {
  ReadRecords read;
  // Bytes after the last whole record are ignored. With 2500 records and a limit of 1000, found is
  // 2500 and 1000 are kept; the caller compares the two.
  read.found = image.size() / kRecordSize;
  const std::size_t kept = std::min(read.found, limit) * kRecordSize;
  read.records.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(kept));
  return read;
}

ReadRecords ReadRawRoutes(std::string_view image) {
  ReadRecords read;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
  const std::size_t records = image.size() / kRecordSize;
  for (std::size_t at = 0; at < records;) {
    // A route: its header and the point lists that follow it, at most ten records in all.
    std::size_t end = at + 1;
    while (end < records && end - at < kRecordsPerRoute && LoadU16(bytes + end * kRecordSize) == kRouteListType) ++end;
    // A group that does not start with a header is skipped whole, its list records with it, and
    // counts as one skipped line.
    if (LoadU16(bytes + at * kRecordSize) != kRouteHeaderType) {
      ++read.skipped_lines;  // a record that belongs to no route
    } else if (++read.found <= kRouteReadLimit) {
      const std::size_t slot = read.records.size();
      // Each stored route takes a full slot padded with 0xFF: a header with two lists fills three
      // records and leaves the rest 0xFF.
      read.records.resize(slot + kRecordsPerRoute * kRecordSize, 0xFF);
      std::copy(bytes + at * kRecordSize, bytes + end * kRecordSize, read.records.begin() + static_cast<std::ptrdiff_t>(slot));
    }
    at = end;
  }
  return read;
}

std::string SkippedLinesText(int lines) {
  // 1 gives "1 line skipped", 0 gives "0 lines skipped".
  return std::to_string(lines) + (lines == 1 ? " line skipped" : " lines skipped");
}

std::string_view FormName(FileForm form) {
  switch (form) {
    case FileForm::kWaypointPlus: return "Waypoint+";
    case FileForm::kOzi: return "OziExplorer";
    case FileForm::kCsv: return "comma-separated";
    case FileForm::kRaw: return "raw records";
    case FileForm::kUnknown: break;
  }
  return "unknown";
}

}  // namespace roamsync
