/*
 * Builds text files from received 32-byte records. The caller's header comes first, then what a
 * per-format writer function returns for each waypoint in use or for each route. The offsets of
 * the records written are gathered in listed so later passes can revisit the same records.
 */
#include "navdata/formats/record_files.h"

namespace roamsync {

WrittenFile WaypointLinesFile(std::span<const std::uint8_t> records, std::string header, WaypointLineWriter line) {
  WrittenFile file{std::move(header), 0, {}, 0};
  std::uint16_t counter = 1;
  // Only whole records are read; a short tail at the end of the image is passed over.
  for (std::size_t at = 0; at + kRecordSize <= records.size(); at += kRecordSize) {
    const Record waypoint(records.data() + at);
    if (!waypoint.in_use()) {
      ++file.skipped;
      continue;
    }
    // counter goes by reference, so the writer decides when the numbering advances.
    file.text += line(waypoint, counter);
    file.listed.push_back(at);
  }
  file.points = file.listed.size();
  return file;
}

WrittenFile RouteLinesFile(std::span<const std::uint8_t> records, int routes, std::span<const std::uint8_t> waypoints,
                           std::string header, RouteLinesWriter lines) {
  WrittenFile file{std::move(header), 0, {}, 0};
  for (const std::size_t at : RouteStarts(records, routes)) {
    int points = 0;
    // The writer gets every record from the route's start to the end of the image and reports in
    // points how many it wrote.
    file.text += lines(records.subspan(at), waypoints, &points);
    file.points += static_cast<std::size_t>(points);
    file.listed.push_back(at);
  }
  return file;
}

}  // namespace roamsync
