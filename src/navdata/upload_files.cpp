/*
 * Groundwork shared by the uploads and their check: the open-file dialog for each kind, one loader
 * that reads a file with its kind's reader, the route question, and a dry count of the waypoints a
 * route file would add. The tables are indexed by the DataKind value, with rows for waypoints,
 * routes and track in that order.
 */
#include "navdata/upload_files.h"

#include "navdata/formats/file_image.h"
#include "navdata/formats/ozi.h"

namespace roamsync {

namespace {
struct DialogShape {
  std::string_view text_extension;
  std::string_view waypoint_plus_extension;
  std::string_view filter;
  std::string_view file_name;
};

constexpr DialogShape kDialogs[] = {
    {"wpt", "wp", "OziExplorer Waypoint Files (*.wpt)|*.wpt|Waypoint+(*.wp) |*.wp|*.csv", "*.wpt;*.wp;*csv"},
    {"rte", "rt", "Oziexplorer route files (*.rte)|*.rte |Waypoint+ route files(*.rt)|*.rt", "*.rte;*.rt"},
    {"plt", "tk", "Oziexplorer track files (*.plt)|*.plt|Waypoint+ track files(*.tk)|*.tk", "*.plt;*.tk"},
};

constexpr TextId kKindText[] = {TextId::kWaypoint, TextId::kRoute, TextId::kTrack};
}  // namespace

FileDialogRequest UploadDialog(DataKind kind, TextFormat format, const std::string& folder) {
  const auto k = static_cast<std::size_t>(kind);
  const DialogShape& shape = kDialogs[k];
  FileDialogRequest request;
  // The title is always built in English, whatever language the window uses.
  request.title = std::string(UiText(TextId::kWrite, kLanguageEnglish)) + " " +
                  std::string(UiText(kKindText[k], kLanguageEnglish));
  request.initial_folder = folder;
  // Only Waypoint+ takes the second extension; every other format gets the text one.
  request.default_extension = format == TextFormat::kWaypointPlus ? shape.waypoint_plus_extension : shape.text_extension;
  request.filter = shape.filter;
  request.file_name = shape.file_name;
  return request;
}

std::optional<UploadFile> LoadUploadFile(Ui& ui, const std::string& path, DataKind kind, const LocalTime& now) {
  std::optional<FileImage> image = ReadWholeFile(ui, path);
  if (!image) return std::nullopt;
  if (image->bytes.empty()) {
    ui.LogMessage(path + ": the file is empty");
    return std::nullopt;
  }
  UploadFile file;
  file.image = std::move(image->bytes);
  file.form = RecogniseFile(file.image, kind);
  std::optional<ReadRecords> read;
  switch (kind) {
    case DataKind::kWaypoints: read = ReadWaypointFile(file.image, now); break;
    // Routes are read by waypoint number only, so loading them adds no waypoints.
    case DataKind::kRoutes: read = ReadRouteFileByNumber(file.image); break;
    case DataKind::kTrack: read = ReadTrackFile(file.image); break;
  }
  // A failed or rejected read still returns the file with count 0. Callers report that as a file
  // error, not as an unreadable file.
  if (read && !read->rejected) {
    file.read = std::move(*read);
    file.count = file.read.found;
    if (file.read.skipped_lines > 0) ui.LogMessage(path + ": " + SkippedLinesText(file.read.skipped_lines));
  }
  return file;
}

RoutePoints AskRoutePoints(Ui& ui, RoutePoints given) {
  if (given != RoutePoints::kAsk) return given;
  const MessageAnswer answer = ui.ShowMessage(ui.Text(TextId::kWrite) + " " + ui.Text(TextId::kWaypoint),
                                              ui.Text(TextId::kRoute), MessageButtons::kYesNo);
  return answer == MessageAnswer::kYes ? RoutePoints::kAdd : RoutePoints::kExisting;
}

std::size_t CountRoutePointsToAdd(std::string_view image, const LocalTime& now) {
  std::size_t points = 0;
  ReadOziRouteWithWaypoints(
      image, now, [&](const std::array<std::uint8_t, kRecordSize>&) { return std::optional<std::uint16_t>(points++ % kWaypointCapacity); },
      nullptr);
  return points;
}

}  // namespace roamsync
