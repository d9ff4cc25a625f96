#include "navdata/formats/file_readers.h"

#include "navdata/formats/csv_waypoints.h"

namespace roamsync {

namespace {
// The order the forms are tried in.
constexpr TextFormat kReadOrder[] = {TextFormat::kWaypointPlus, TextFormat::kOzi};

FileForm FormOf(TextFormat format) { return format == TextFormat::kOzi ? FileForm::kOzi : FileForm::kWaypointPlus; }
}  // namespace

bool StartsWithHeader(std::string_view image, std::string_view header) {
  if (header.size() < kRecognisedBytes || image.size() < kRecognisedBytes) return false;
  return image.substr(0, kRecognisedBytes) == header.substr(0, kRecognisedBytes);
}

FileForm RecogniseFile(std::string_view image, DataKind kind) {
  for (const TextFormat format : kReadOrder) {
    if (StartsWithHeader(image, FormatOf(format).header[static_cast<std::size_t>(kind)])) return FormOf(format);
  }
  if (kind == DataKind::kWaypoints && StartsWithHeader(image, kCsvWaypointHeader)) return FileForm::kCsv;
  return FileForm::kUnknown;
}

std::optional<ReadRecords> ReadWaypointFile(std::string_view image, const LocalTime& now) {
  switch (RecogniseFile(image, DataKind::kWaypoints)) {
    case FileForm::kWaypointPlus: return FormatOf(TextFormat::kWaypointPlus).read_waypoints(image, now);
    case FileForm::kOzi: return FormatOf(TextFormat::kOzi).read_waypoints(image, now);
    case FileForm::kCsv: return ReadCsvWaypoints(image, now);
    case FileForm::kUnknown: break;
  }
  return std::nullopt;
}

std::optional<ReadRecords> ReadTrackFile(std::string_view image) {
  switch (RecogniseFile(image, DataKind::kTrack)) {
    case FileForm::kWaypointPlus: return FormatOf(TextFormat::kWaypointPlus).read_track(image);
    case FileForm::kOzi: return FormatOf(TextFormat::kOzi).read_track(image);
    case FileForm::kCsv:
    case FileForm::kUnknown: break;
  }
  return std::nullopt;
}

std::string SkippedLinesText(int lines) {
  return std::to_string(lines) + (lines == 1 ? " line skipped" : " lines skipped");
}

std::string_view FormName(FileForm form) {
  switch (form) {
    case FileForm::kWaypointPlus: return "Waypoint+";
    case FileForm::kOzi: return "OziExplorer";
    case FileForm::kCsv: return "comma-separated";
    case FileForm::kUnknown: break;
  }
  return "unknown";
}

}  // namespace roamsync
