#include "navdata/formats/waypoint_plus.h"

#include "navdata/formats/record_files.h"
#include "navdata/formats/text_format.h"

namespace roamsync {

std::string WaypointPlusWaypointLine(const Record& waypoint, std::uint16_t& counter) {
  const RecordDateTime t = waypoint.date_time();
  const std::string comment = UsDate(t) + " " + ZeroPad(t.hour, 2) + ":" + ZeroPad(t.minute, 2) +
                              " num:" + PadLeft(counter, 3) + ", alt:" + std::to_string(waypoint.altitude_feet()) + "ft";
  ++counter;
  return "WP,D," + waypoint.name(kWaypointNameSize) + ", " + Degrees(waypoint.latitude(), 7, 10) + "," +
         Degrees(waypoint.longitude(), 7, 10) + "," + UsDate(t) + ", " + ClockText(t.hour, t.minute, t.second) + "," +
         comment + " \r\n";
}

std::string WaypointPlusRouteLines(std::span<const std::uint8_t> route_records, std::span<const std::uint8_t> waypoints,
                                   int* points) {
  const Record header(route_records.data());
  const int route = header.route_number() + 1;
  const std::string route_name = header.name(kRouteNameSize);
  std::string text = "RN," + PadLeft(route, 3) + "," + route_name + "\r\n";
  std::uint8_t position = 0;  // counted from 1 across all point lists
  for (const std::uint16_t entry : WalkRoute(route_records)) {
    ++position;
    const std::uint8_t* found = FindWaypointByNumber(waypoints, entry);
    if (!found) {
      text += "W," + PadLeft(route, 3) + "," + PadLeft(position, 3) + "," + PadLeft(entry + 1, 3) + ",ERROR\r\n";
      continue;
    }
    const Record waypoint(found);
    const RecordDateTime t = waypoint.date_time();
    text += "RP,D," + route_name + "," + Degrees(waypoint.latitude(), 7, 10) + "," + Degrees(waypoint.longitude(), 7, 10) +
            "," + UsDate(t) + "," + ClockText(t.hour, t.minute, t.second) + ",[" + std::to_string(position) + "]" +
            std::to_string(waypoint.number()) + ":" + waypoint.name(kWaypointNameSize) + " \r\n";
  }
  if (points) *points = position;
  return text;
}

int WaypointPlusTrackText(std::span<const std::uint8_t> records, std::string& text) {
  const std::size_t count = records.size() / kRecordSize;
  if (count == 0) return 0;
  // The first record's date is checked as for every track text; the points are then printed
  // as stored.
  if (!TrackStartsWithPossibleDate(records)) return 0;
  int skipped = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Record point(records.data() + i * kRecordSize);
    if (!point.in_use()) {
      ++skipped;
      continue;
    }
    const RecordDateTime t = point.date_time();
    text += "TP,D," + Degrees(point.latitude(), 7, 10) + "," + Degrees(point.longitude(), 7, 10) + "," + UsDate(t) + "," +
            ClockText(t.hour, t.minute, t.second) + "," + std::to_string(i == 0 ? 1 : 0) + " \r\n";
  }
  return static_cast<int>(count) - skipped;
}

WrittenFile WaypointPlusWaypointFile(std::span<const std::uint8_t> records, const HeaderFacts&) {
  return WaypointLinesFile(records, kWaypointPlusHeader, WaypointPlusWaypointLine);
}

WrittenFile WaypointPlusRouteFile(std::span<const std::uint8_t> records, int routes,
                                  std::span<const std::uint8_t> waypoints, const HeaderFacts&) {
  return RouteLinesFile(records, routes, waypoints, kWaypointPlusHeader, WaypointPlusRouteLines);
}

WrittenFile WaypointPlusTrackFile(std::span<const std::uint8_t> records, const HeaderFacts&) {
  WrittenFile file{kWaypointPlusHeader, 0, {}, 0};
  file.skipped = static_cast<int>(records.size() / kRecordSize) - WaypointPlusTrackText(records, file.text);
  return file;
}

}  // namespace roamsync
