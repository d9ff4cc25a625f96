#include "navdata/formats/ozi.h"

#include <algorithm>
#include <array>

#include "navdata/formats/record_files.h"
#include "navdata/formats/text_format.h"

namespace roamsync {

namespace {
constexpr std::array<const char*, 13> kMonthNames = {"000", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int kSecondsPerDay = 86400;

// Days since 1970-01-01 of a Gregorian date (Howard Hinnant's days_from_civil).
long DaysFromCivil(int year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long yoe = year - era * 400;
  const long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}
}  // namespace

long double OleDate(int year, int month, int day, int hour, int minute, int second) {
  const long days = DaysFromCivil(year, month, day) + kOleEpochToUnixDays;
  return static_cast<long double>(days) +
         static_cast<long double>(hour * 3600 + minute * 60 + second) / kSecondsPerDay;
}

std::string OziWaypointHeader(std::uint32_t serial, int waypoint_count) {
  return "OziExplorer Waypoint File Version 1.0\r\nWGS 84\r\nReserved 2,Device N" + SerialText(serial) +
         ",Total waypoints:" + PadLeft(waypoint_count, 3) + "\r\nReserved 3\r\n";
}

std::string OziRouteHeader(std::uint32_t serial, int route_count) {
  return "OziExplorer Route File Version 2.1 \r\nWGS 84\r\nReserved 1 \r\nReserved 2,Device N" + SerialText(serial) +
         ",Total routes:" + std::to_string(route_count) + " \r\n";
}

std::string OziTrackHeader(std::uint32_t serial) {
  return "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in feet,UTC \r\nDevice N" +
         SerialText(serial) + ",Track \r\n0,2,255,GPS Track 0 ,0,0,2,8421376";
}

std::string OziWaypointLine(const Record& waypoint, std::uint16_t& counter) {
  const std::string line = PadLeft(counter, 3) + "," + waypoint.name(kWaypointNameSize) + "," +
                           Degrees(waypoint.latitude(), 7, 10) + "," + Degrees(waypoint.longitude(), 7, 10) + ",0," +
                           std::to_string(waypoint.symbol()) + ",1,0,0,65535,, 0, 0,0," +
                           std::to_string(waypoint.altitude_feet()) + ",6,0,17,0,10.0,2,,, \r\n";
  ++counter;
  return line;
}

std::string OziRouteLines(std::span<const std::uint8_t> route_records, std::span<const std::uint8_t> waypoints,
                          int* points) {
  const Record header(route_records.data());
  const int route = header.route_number() + 1;
  std::string text = "R," + PadLeft(route, 3) + "," + header.name(kRouteNameSize) + ",GPS ROUTE,16711680\r\n";
  std::uint8_t position = 0;  // counted from 1 across all point lists
  for (const std::uint16_t entry : WalkRoute(route_records)) {
    ++position;
    text += "W," + PadLeft(route, 3) + "," + PadLeft(position, 3) + "," + PadLeft(entry + 1, 3) + ",";
    const std::uint8_t* found = FindWaypointByNumber(waypoints, entry);
    if (!found) {
      text += "ERROR\r\n";
      continue;
    }
    const Record waypoint(found);
    text += waypoint.name(kWaypointNameSize) + "," + Degrees(waypoint.latitude(), 7, 10) + "," +
            Degrees(waypoint.longitude(), 7, 10) + ",0.0000000," + std::to_string(waypoint.symbol()) +
            ",1,0,0,65535,,0,0\r\n";
  }
  if (points) *points = position;
  return text;
}

OziTrackPoints SelectOziTrackPoints(std::span<const std::uint8_t> records) {
  OziTrackPoints selection;
  const std::size_t count = records.size() / kRecordSize;
  for (std::size_t i = 0; i < count; ++i) selection.in_use += Record(records.data() + i * kRecordSize).in_use() ? 1 : 0;
  // A first record whose date cannot be a date means the track is not worth converting.
  if (count == 0 || !TrackStartsWithPossibleDate(records)) return selection;

  int skipped = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Record point(records.data() + i * kRecordSize);
    if (!point.in_use()) {
      ++skipped;
      continue;
    }
    const RecordDateTime t = point.date_time();
    const RecordDateTime shown{t.year, t.month % 13, t.day & 31, t.hour % 24, t.minute % 60, t.second};
    if (t.second >= 60) continue;  // left out, yet counted as written
    if (!IsPossibleDate(shown.year, shown.month, shown.day)) return selection;  // stops here, result 0
    selection.points.push_back({records.data() + i * kRecordSize, shown, i == 0});
  }
  selection.result = static_cast<int>(count) - skipped;
  return selection;
}

int OziTrackText(std::span<const std::uint8_t> records, std::string& text) {
  const OziTrackPoints selection = SelectOziTrackPoints(records);
  text += "\r\n" + PadRight(static_cast<long long>(selection.in_use), 8) + "\r\n";
  for (const OziTrackPoint& p : selection.points) {
    const Record point(p.record);
    const RecordDateTime& t = p.time;
    text += Degrees(point.latitude(), 6, 10) + "," + Degrees(point.longitude(), 6, 10) + "," +
            PadLeft(p.new_segment ? 1 : 0, 2) + "," + PadLeft(point.altitude_feet(), 8) + ", " +
            Fixed(OleDate(t.year, t.month, t.day, t.hour, t.minute, t.second), 7, 15) + ", " + ZeroPad(t.day, 2) + "-" +
            kMonthNames[static_cast<std::size_t>(t.month)] + "-" + ZeroPad(t.year, 2) + ", " +
            ClockText(t.hour, t.minute, t.second) + "\r\n";
  }
  return selection.result;
}

WrittenFile OziWaypointFile(std::span<const std::uint8_t> records, const HeaderFacts& facts) {
  return WaypointLinesFile(records, OziWaypointHeader(facts.serial, facts.count), OziWaypointLine);
}

WrittenFile OziRouteFile(std::span<const std::uint8_t> records, int routes, std::span<const std::uint8_t> waypoints,
                         const HeaderFacts& facts) {
  return RouteLinesFile(records, routes, waypoints, OziRouteHeader(facts.serial, facts.count), OziRouteLines);
}

WrittenFile OziTrackFile(std::span<const std::uint8_t> records, const HeaderFacts& facts) {
  WrittenFile file{OziTrackHeader(facts.serial), 0, {}, 0};
  std::string body;
  file.skipped = static_cast<int>(records.size() / kRecordSize) - OziTrackText(records, body);
  // The body is a line break, the count line, then one line per point.
  file.points = static_cast<std::size_t>(std::count(body.begin(), body.end(), '\n')) - 2;
  file.text += body;
  return file;
}

}  // namespace roamsync
