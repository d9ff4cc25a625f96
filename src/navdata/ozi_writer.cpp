/*
 * Turns the receiver's waypoint, route and track records into OziExplorer and Waypoint+ text, line
 * by line, together with the date arithmetic those texts need. Coordinates come from the records
 * in units of 1e-7 degree and are printed as fixed decimals. The file headers and waypoint lines
 * are empty for any format other than the two. Route lines look up each point's waypoint among the
 * downloaded waypoint records. The OziExplorer track gives each point an OLE automation date built
 * from DaysFromCivil and kOleEpochToUnixDays, and the track conversion stops at a date that cannot
 * exist.
 */
#include "navdata/ozi_writer.h"

#include <array>
#include <cstdio>

#include "navdata/text_format.h"

namespace roamsync {

namespace {
// Indexed directly by month 1..12; entry 0 fills the first slot so that no offset is needed.
constexpr std::array<const char*, 13> kMonthNames = {"000", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kWaypointPlusHeader = "Datum,WGS84,WGS84,0,0,0,0,0\r\n";
// Record coordinates are integers in 1e-7 degree: 515000000 prints as 51.5000000 with seven
// decimals.
constexpr long double kDegreesPerUnit = 1e-7L;
constexpr int kSecondsPerDay = 86400;

std::string Degrees(std::int32_t value, int precision, int width) {
  return Fixed(static_cast<long double>(value) * kDegreesPerUnit, precision, width);
}

// A serial number prints as eight digits with leading zeros, for example 1234 as 00001234.
std::string Serial(std::uint32_t serial) { return ZeroPad(serial, 8); }

// Gregorian rule: 2000 is a leap year, 1900 is not.
bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// month must be 1..12, since kDays is indexed by month - 1.
int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days since 1970-01-01 of a Gregorian date (Howard Hinnant's days_from_civil).
long DaysFromCivil(int year, int month, int day) {
  // Moves January and February to the end of the previous year so that the leap day falls last.
  // For 1970-01-01: year 1969, era 4, year of era 369, day of year 306, day of era 135080, and 4 ×
  // 146097 + 135080 − 719468 = 0.
  year -= month <= 2 ? 1 : 0;
  // Floor division for negative years: the -399 rounds toward the earlier era.
  const long era = (year >= 0 ? year : year - 399) / 400;
  const long yoe = year - era * 400;
  const long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// "%02d/%02d/%02d" month/day/year and "%02d:%02d:%02d" of a date-time.
std::string UsDate(const RecordDateTime& t) {
  return ZeroPad(t.month, 2) + "/" + ZeroPad(t.day, 2) + "/" + ZeroPad(t.year, 2);
}
std::string Clock(int hour, int minute, int second) {
  return ZeroPad(hour, 2) + ":" + ZeroPad(minute, 2) + ":" + ZeroPad(second, 2);
}
}  // namespace

bool IsPossibleDate(int year, int month, int day) {
  // The && order keeps DaysInMonth from indexing with a month out of range.
  return month >= 1 && month <= 12 && day >= 1 && day <= DaysInMonth(year, month);
}

// Whole days plus the fraction of the day: 1970-01-01 12:00:00 gives 25569 + 43200 / 86400 =
// 25569.5.
long double OleDate(int year, int month, int day, int hour, int minute, int second) {
  const long days = DaysFromCivil(year, month, day) + kOleEpochToUnixDays;
  return static_cast<long double>(days) +
         static_cast<long double>(hour * 3600 + minute * 60 + second) / kSecondsPerDay;
}

std::string WaypointFileHeader(TextFormat format, std::uint32_t serial, int waypoint_count) {
  // Waypoint+ files of all three kinds share one datum line; any format other than OziExplorer
  // gets no header.
  if (format == TextFormat::kWaypointPlus) return kWaypointPlusHeader;
  if (format != TextFormat::kOzi) return {};
  // The waypoint count is padded to three places here, while the route header prints its count as
  // it is.
  return "OziExplorer Waypoint File Version 1.0\r\nWGS 84\r\nReserved 2,Device N" + Serial(serial) +
         ",Total waypoints:" + PadLeft(waypoint_count, 3) + "\r\nReserved 3\r\n";
}

std::string RouteFileHeader(TextFormat format, std::uint32_t serial, int route_count) {
  if (format == TextFormat::kWaypointPlus) return kWaypointPlusHeader;
  if (format != TextFormat::kOzi) return {};
  return "OziExplorer Route File Version 2.1 \r\nWGS 84\r\nReserved 1 \r\nReserved 2,Device N" + Serial(serial) +
         ",Total routes:" + std::to_string(route_count) + " \r\n";
}

std::string TrackFileHeader(TextFormat format, std::uint32_t serial) {
  if (format == TextFormat::kWaypointPlus) return kWaypointPlusHeader;
  if (format != TextFormat::kOzi) return {};
  return "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in feet,UTC \r\nDevice N" + Serial(serial) +
         ",Track \r\n0,2,255,GPS Track 0 ,0,0,2,8421376";
}

// Format 0: "%3d,%s,%10.7f,%10.7f,0,%d,1,0,0,65535,, 0, 0,0,%d,6,0,17,0,10.0,2,,, \r\n"
//   counter, name, latitude, longitude, symbol, altitude
// Format 1: "WP,D,%s, %10.7f,%10.7f,%02d/%02d/%02d, %02d:%02d:%02d,%s \r\n" with the comment
//   "%02d/%02d/%02d %02d:%02d num:%3d, alt:%dft"
std::string FormatWaypoint(const Record& waypoint, TextFormat format, std::uint16_t& counter) {
  std::string line;
  const std::string name = waypoint.name(kWaypointNameSize);
  const std::string lat = Degrees(waypoint.latitude(), 7, 10);
  const std::string lon = Degrees(waypoint.longitude(), 7, 10);
  if (format == TextFormat::kOzi) {
    line = PadLeft(counter, 3) + "," + name + "," + lat + "," + lon + ",0," + std::to_string(waypoint.symbol()) +
           ",1,0,0,65535,, 0, 0,0," + std::to_string(waypoint.altitude_feet()) + ",6,0,17,0,10.0,2,,, \r\n";
  } else if (format == TextFormat::kWaypointPlus) {
    const RecordDateTime t = waypoint.date_time();
    const std::string comment = UsDate(t) + " " + ZeroPad(t.hour, 2) + ":" + ZeroPad(t.minute, 2) +
                                " num:" + PadLeft(counter, 3) + ", alt:" + std::to_string(waypoint.altitude_feet()) +
                                "ft";
    line = "WP,D," + name + ", " + lat + "," + lon + "," + UsDate(t) + ", " + Clock(t.hour, t.minute, t.second) + "," +
           comment + " \r\n";
  } else {
    return {};
  }
  // The counter advances only when a line was made, so the raw format leaves it unchanged.
  ++counter;
  return line;
}

// Format 0: "R,%3d,%s,GPS ROUTE,16711680\r\n", then per point
//   "W,%3d,%3d,%3d,%s,%10.7f,%10.7f,0.0000000,%d,1,0,0,65535,,0,0\r\n"
// Format 1: "RN,%3d,%s\r\n", then per point
//   "RP,D,%s,%10.7f,%10.7f,%02d/%02d/%02d,%02d:%02d:%02d,%s \r\n" with the comment "[%d]%d:%s"
// A point whose waypoint was not downloaded: "W,%3d,%3d,%3d,ERROR\r\n".
std::string FormatRoute(std::span<const std::uint8_t> route_records, TextFormat format,
                        std::span<const std::uint8_t> waypoints, int* points) {
  const Record header(route_records.data());
  // Receiver route numbers start at 0, the text shows them from 1.
  const int route = header.route_number() + 1;
  const std::string route_name = header.name(kRouteNameSize);
  std::string text = format == TextFormat::kOzi ? "R," + PadLeft(route, 3) + "," + route_name + ",GPS ROUTE,16711680\r\n"
                                                : "RN," + PadLeft(route, 3) + "," + route_name + "\r\n";
  std::uint8_t position = 0;  // counted from 1 across all point lists
  // Each entry from WalkRoute is a waypoint number, shown 1-based in the prefix as entry + 1.
  for (const std::uint16_t entry : WalkRoute(route_records)) {
    ++position;
    const std::string prefix = "W," + PadLeft(route, 3) + "," + PadLeft(position, 3) + "," + PadLeft(entry + 1, 3) + ",";
    const std::uint8_t* found = FindWaypointByNumber(waypoints, entry);
    // A waypoint missing from the download still takes a position, so later points keep their
    // numbers and points counts it too.
    if (!found) {
      text += prefix + "ERROR\r\n";
      continue;
    }
    const Record waypoint(found);
    const std::string lat = Degrees(waypoint.latitude(), 7, 10);
    const std::string lon = Degrees(waypoint.longitude(), 7, 10);
    if (format == TextFormat::kOzi) {
      text += prefix + waypoint.name(kWaypointNameSize) + "," + lat + "," + lon + ",0.0000000," +
              std::to_string(waypoint.symbol()) + ",1,0,0,65535,,0,0\r\n";
    } else {
      const RecordDateTime t = waypoint.date_time();
      text += "RP,D," + route_name + "," + lat + "," + lon + "," + UsDate(t) + "," + Clock(t.hour, t.minute, t.second) +
              ",[" + std::to_string(position) + "]" + std::to_string(waypoint.number()) + ":" +
              waypoint.name(kWaypointNameSize) + " \r\n";
    }
  }
  // points may be null when the caller needs no count.
  if (points) *points = position;
  return text;
}

// Format 0 text: "\r\n%-8d\r\n" of the points in use, then per point
//   "%10.6f,%10.6f,%2d,%8d, %15.7f, %02d-%s-%02d, %02d:%02d:%02d\r\n"
//   latitude, longitude, new-segment flag, altitude, OLE date, day, month name, year, time
// Format 1 text, per point: "TP,D,%10.7f,%10.7f,%02d/%02d/%02d,%02d:%02d:%02d,%d \r\n"
int FormatTrack(std::span<const std::uint8_t> records, TextFormat format, std::string& text) {
  const std::size_t count = records.size() / kRecordSize;
  if (format == TextFormat::kOzi) {
    std::size_t in_use = 0;
    // The OziExplorer count line counts only records in use, before any date is checked.
    for (std::size_t i = 0; i < count; ++i) in_use += Record(records.data() + i * kRecordSize).in_use() ? 1 : 0;
    text += "\r\n" + PadRight(static_cast<long long>(in_use), 8) + "\r\n";
  }
  // No records: only the OziExplorer count line is written.
  if (count == 0) return 0;

  // A first record whose date cannot be a date means the track is not worth converting.
  RecordDateTime first = Record(records.data()).date_time();
  // A month above 12 is taken as day and month swapped: month 25, day 3 becomes month 3, day 25.
  // Only the first record gets this treatment.
  if (first.month > 12) std::swap(first.month, first.day);
  // A failure here returns 0 with nothing beyond the count line written.
  if (!IsPossibleDate(first.year, first.month, first.day) || first.hour >= 24 || first.minute >= 60) return 0;

  int skipped = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const Record point(records.data() + i * kRecordSize);
    if (!point.in_use()) {
      ++skipped;
      continue;
    }
    // Only the record at index 0 starts a segment.
    const int new_segment = i == 0 ? 1 : 0;
    const RecordDateTime t = point.date_time();
    // Waypoint+ prints the fields as stored, without the folding into range below.
    if (format == TextFormat::kWaypointPlus) {
      text += "TP,D," + Degrees(point.latitude(), 7, 10) + "," + Degrees(point.longitude(), 7, 10) + "," + UsDate(t) +
              "," + Clock(t.hour, t.minute, t.second) + "," + std::to_string(new_segment) + " \r\n";
      continue;
    }
    // Fields are folded into range before use: hour 25 becomes 1, day 35 becomes 3 and month 13
    // becomes 0, which the date check then refuses.
    const int month = t.month % 13;
    const int day = t.day & 31;
    const int hour = t.hour % 24;
    const int minute = t.minute % 60;
    if (t.second >= 60) continue;  // left out, yet counted as written
    // An impossible date ends the whole conversion with 0, and the lines already appended stay in
    // text.
    if (!IsPossibleDate(t.year, month, day)) return 0;
    text += Degrees(point.latitude(), 6, 10) + "," + Degrees(point.longitude(), 6, 10) + "," + PadLeft(new_segment, 2) +
            "," + PadLeft(point.altitude_feet(), 8) + ", " + Fixed(OleDate(t.year, month, day, hour, minute, t.second), 7, 15) +
            ", " + ZeroPad(day, 2) + "-" + kMonthNames[static_cast<std::size_t>(month)] + "-" + ZeroPad(t.year, 2) + ", " +
            Clock(hour, minute, t.second) + "\r\n";
  }
  // Records in use, including those left out for their seconds: 100 records with 4 not in use give
  // 96.
  return static_cast<int>(count) - skipped;
}

}  // namespace roamsync
