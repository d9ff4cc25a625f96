#pragma once
// What the uploads and their check share: the open dialog of each kind, the file read by the
// same readers, and the question of how route points reach the receiver.
#include <cstddef>
#include <optional>
#include <string>

#include "device/local_time.h"
#include "navdata/formats/file_readers.h"
#include "navdata/upload.h"
#include "ui/ui.h"

namespace roamsync {

// The open dialog of an upload: its title, first folder, default extension, filter and name.
FileDialogRequest UploadDialog(DataKind kind, TextFormat format, const std::string& folder);

// A file read for an upload. Routes are read as references to the receiver's waypoints, which
// touches nothing; count is what the file holds (routes for a route file), 0 when nothing of it
// can be used.
struct UploadFile {
  std::string image;
  FileForm form = FileForm::kUnknown;
  ReadRecords read;
  std::size_t count = 0;
};
// None when the file cannot be read (the box has said so) or is empty (logged). Lines the
// reader skipped are logged.
std::optional<UploadFile> LoadUploadFile(Ui& ui, const std::string& path, DataKind kind, const LocalTime& now);

// The answer to the route question: asked (Yes adds the points) unless already given.
RoutePoints AskRoutePoints(Ui& ui, RoutePoints given);

// How many waypoints the points of an OziExplorer route file would add, found by reading it
// without sending anything.
std::size_t CountRoutePointsToAdd(std::string_view image, const LocalTime& now);

}  // namespace roamsync
