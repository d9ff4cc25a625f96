/*
 * Turns a waypoint file into the receiver's raw waypoint image, the record bytes laid end to end,
 * which ConvertToScrambledImage then saves. The file is read whole and its form recognised. Only
 * the OziExplorer and comma-separated forms are parsed; every other form leaves the record list
 * empty and ends in the file error message.
 */
#include "navdata/scrambled_image.h"

#include "navdata/formats/csv_waypoints.h"
#include "navdata/formats/file_image.h"
#include "navdata/formats/file_readers.h"
#include "navdata/formats/ozi.h"
#include "ui/output_file.h"

namespace roamsync {

std::optional<std::string> ScrambledWaypointImage(Ui& ui, const std::string& input, const LocalTime& now) {
  const std::optional<FileImage> image = ReadWholeFile(ui, input);
  if (!image) return std::nullopt;
  ReadRecords read;
  switch (RecogniseFile(image->bytes, DataKind::kWaypoints)) {
    case FileForm::kOzi: read = ReadOziWaypoints(image->bytes, now, true); break;
    case FileForm::kCsv: read = ReadCsvWaypoints(image->bytes, now); break;
    case FileForm::kWaypointPlus:
    case FileForm::kRaw:
    case FileForm::kUnknown: break;
  }
  if (read.records.empty()) {
    ui.LogMessage(ui.Text(TextId::kFile) + " " + ui.Text(TextId::kError));
    return std::nullopt;
  }
  if (read.skipped_lines > 0) ui.LogMessage(SkippedLinesText(read.skipped_lines));
  // found counts the waypoints in the file and stored() those that became records; more found than
  // stored means the image was cut short.
  if (read.found > read.stored()) {
    ui.LogMessage("The file holds " + std::to_string(read.found) + " waypoints; the image takes the first " +
                  std::to_string(read.stored()));
  }
  return std::string(read.records.begin(), read.records.end());
}

bool ConvertToScrambledImage(Ui& ui, const std::string& input, const std::string& output, const LocalTime& now) {
  const std::optional<std::string> image = ScrambledWaypointImage(ui, input, now);
  if (!image) return false;
  return SaveOutputFile(ui, output, *image, {false, true}) == SaveOutcome::kSaved;
}

}  // namespace roamsync
