#include "navdata/formats/ozi.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "navdata/formats/record_files.h"
#include "navdata/formats/text_format.h"
#include "navdata/formats/text_scan.h"
#include "navdata/formats/track_projection.h"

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

namespace {
constexpr std::size_t kOziHeaderLines = 4;
constexpr std::size_t kTrackHeaderLines = 6;
constexpr std::size_t kNameBlanksSkipped = 20;
constexpr long long kNoAltitude = -777;
constexpr std::size_t kDescriptionLimit = 54;
constexpr std::uint32_t kScrambleFactor = 16843008;  // 0x01010100: the lowest byte into the three above
constexpr std::uint8_t kOziTrackSpeed = 31;

// A coordinate field: none when it holds text that is no number (a point at 0 degrees is not
// what such a line meant); an empty field is 0.
std::optional<std::int32_t> CoordinateField(std::string_view field) {
  if (IsBlank(field)) return 0;
  if (!ParseDecimal(field)) return std::nullopt;
  return DegreesTimes1e7(field);
}

// The position of a line: none when a field is no number, when both are empty (a line of
// commas is no point) or when it is not on the earth.
std::optional<std::pair<std::int32_t, std::int32_t>> Position(std::string_view latitude_field,
                                                              std::string_view longitude_field) {
  if (IsBlank(latitude_field) && IsBlank(longitude_field)) return std::nullopt;
  const auto latitude = CoordinateField(latitude_field);
  const auto longitude = CoordinateField(longitude_field);
  if (!latitude || !longitude || !OnEarth(*latitude, *longitude)) return std::nullopt;
  return std::make_pair(*latitude, *longitude);
}

// The name of an OziExplorer waypoint or route point field.
std::string OziWaypointName(std::string_view field) {
  std::size_t blanks = 0;
  while (blanks < field.size() && blanks < kNameBlanksSkipped && field[blanks] == ' ') ++blanks;
  std::string name = StripLeading(CleanWaypointName(field.substr(blanks, kWaypointNameLimit)), ' ');
  return name.empty() ? "Z" : name;
}

// The first `most` comma-separated fields of a line.
// The line feed's carriage return ends the last field, never becomes part of it.
LineFields FieldsOf(std::string_view line, std::size_t most) { return LineFields(line, ',', true, most); }


bool SkipLines(Tokenizer& lines, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!lines.Next()) return false;
  }
  return true;
}

// A day number since 30 December 1899 with the time of day as fraction, as date and time,
// rounded to the second from 600 ms on; the rounding carries into the minute, hour and day.
LocalTime DecodeDayNumber(double value) {
  constexpr double kLatest = 2958465.0;  // 31 December 9999
  const double held = value < 0 ? 0 : value > kLatest ? kLatest : value;
  const auto days = static_cast<long long>(held);
  const auto milliseconds = static_cast<long long>(std::llround((held - static_cast<double>(days)) * 86400000.0));
  long long seconds = days * 86400 + milliseconds / 1000 + (milliseconds % 1000 >= 600 ? 1 : 0);
  // The civil date of a day count from 1 March 0000 (Howard Hinnant's algorithm); 30 December
  // 1899 is day 693899 of that count.
  const long long day_count = seconds / 86400 + 693899;
  seconds %= 86400;
  const long long era = day_count / 146097;
  const long long doe = day_count - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const int day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day, static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
          static_cast<int>(seconds % 60)};
}

// The routes of an OziExplorer route file; for_point turns a "W" line into a waypoint number
// (none: the line gives nothing).
ReadRecords ReadOziRoutes(std::string_view image,
                          const std::function<std::optional<std::uint16_t>(std::string_view line)>& for_point) {
  ReadRecords out;
  Tokenizer lines = NextLine(image);
  if (!SkipLines(lines, kOziHeaderLines)) return out;
  std::string name;
  std::vector<std::uint16_t> indices;
  bool in_route = false;
  auto finish = [&] {
    if (indices.empty()) {
      out.skipped_lines += in_route ? 1 : 0;  // a route without points cannot be sent: its R line is said
      return;
    }
    ++out.found;
    if (out.stored(kRecordsPerRoute) >= kRouteReadLimit) return;
    const auto packed = PackRoute(name, indices);
    out.records.insert(out.records.end(), packed.begin(), packed.end());
  };
  while (const auto line = lines.Next()) {
    if (line->starts_with('R')) {
      finish();
      const auto fields = FieldsOf(*line, 3);
      name = EncodeDeviceName(fields[3].substr(0, kRouteNameLimit));
      indices.clear();
      in_route = true;
    } else if (line->starts_with('W')) {
      if (!in_route) name = EncodeDeviceName("");
      in_route = true;
      if (indices.size() >= kRoutePointLimit) {
        ++out.skipped_lines;  // a route holds 125 points
        continue;
      }
      const auto number = for_point(*line);
      if (!number) {
        ++out.skipped_lines;
        continue;
      }
      indices.push_back(*number);
    }
  }
  finish();
  return out;
}
}  // namespace

ReadRecords ReadOziWaypoints(std::string_view image, const LocalTime& now, bool scrambled) {
  ReadRecords out;
  Tokenizer lines = NextLine(image);
  if (!SkipLines(lines, kOziHeaderLines)) return out;
  while (const auto line = lines.Next()) {
    if (line->empty()) {
      out.skipped_lines += NonBlankLinesLeft(lines);  // an empty line ends the reading
      break;
    }
    if (line->find(',') == std::string_view::npos) {
      out.skipped_lines += IsBlank(*line) ? 0 : 1;
      continue;
    }
    const auto fields = FieldsOf(*line, 19);
    const auto position = Position(fields[3], fields[4]);
    if (!position) {
      ++out.skipped_lines;
      continue;
    }
    const auto [latitude, longitude] = *position;
    ++out.found;
    if (out.stored() >= kWaypointReadLimit) continue;  // counted: the caller says there are too many
    RecordBuilder r;
    r.DateTime(now);
    r.Marks();
    r.Type(scrambled ? kScrambledWaypointType : kWaypointType);
    r.Name(EncodeDeviceName(OziWaypointName(fields[2])));
    r.NameAsWritten(TrimBlanks(fields[2]));
    r.Latitude(latitude);
    std::int32_t lon = longitude;
    if (scrambled) {
      const std::uint32_t low = static_cast<std::uint32_t>(lon) & 0xFF;
      lon = static_cast<std::int32_t>(static_cast<std::uint32_t>(lon) ^ (low * kScrambleFactor));
    }
    r.Longitude(lon);
    r.Byte(28, static_cast<std::uint8_t>(ParseInteger(fields[6]).value_or(0) & 0xFF));
    const long long altitude = ParseInteger(fields[15]).value_or(0);
    r.Altitude(altitude == kNoAltitude ? 0 : altitude);
    r.AppendTo(out);
  }
  return out;
}

ReadRecords ReadOziRouteByNumber(std::string_view image) {
  return ReadOziRoutes(image, [](std::string_view line) -> std::optional<std::uint16_t> {
    const auto n = ParseInteger(FieldsOf(line, 4)[4]);
    // Waypoint numbers count from 1 in the file and from 0 on the receiver.
    if (!n || *n < 1 || *n > kWaypointCapacity) return std::nullopt;  // a receiver numbers 1000 waypoints
    return static_cast<std::uint16_t>(*n - 1);
  });
}

ReadRecords ReadOziRouteWithWaypoints(std::string_view image, const LocalTime& now, const AddWaypoint& add_waypoint,
                                      const SendWaypointText& send_text) {
  return ReadOziRoutes(image, [&](std::string_view line) -> std::optional<std::uint16_t> {
    const auto fields = FieldsOf(line, 14);
    const auto position = Position(fields[6], fields[7]);
    if (!position) return std::nullopt;
    const auto [latitude, longitude] = *position;
    RecordBuilder r;
    r.Type(kWaypointType);
    r.Marks();
    r.DateTime(now);
    r.Name(EncodeDeviceName(OziWaypointName(fields[5])));
    r.Latitude(latitude);
    r.Longitude(longitude);
    r.Byte(28, static_cast<std::uint8_t>(ParseInteger(fields[9]).value_or(0) & 0xFF));
    const std::optional<std::uint16_t> number = add_waypoint(r.bytes());
    const std::string_view description = fields[14].substr(0, kDescriptionLimit);
    if (number && send_text && !description.empty()) send_text(*number, description);
    return number.value_or(kNoWaypoint);
  });
}

ReadRecords ReadOziTrack(std::string_view image) {
  ReadRecords out;
  Tokenizer lines = NextLine(image);
  if (!SkipLines(lines, kTrackHeaderLines - 1)) return out;
  const auto count_line = lines.Next();
  if (!count_line) return out;
  const long long stated = std::max<long long>(ParseInteger(*count_line).value_or(0), 0);
  TrackProjection projection;
  while (const auto line = lines.Next()) {
    if (stated != 0 && static_cast<long long>(out.found) >= stated) {
      // More points than the file says it has: said, not taken.
      out.skipped_lines += IsBlank(*line) ? 0 : 1;
      continue;
    }
    if (line->find(',') == std::string_view::npos) {
      out.skipped_lines += IsBlank(*line) ? 0 : 1;
      continue;
    }
    const auto fields = FieldsOf(*line, 5);
    const auto position = Position(fields[1], fields[2]);
    const std::string_view date = fields[5];
    const auto day_number = IsBlank(date) ? std::optional<double>(36526.0) : ParseDecimal(date);  // 1 January 2000
    if (!position || !day_number) {
      ++out.skipped_lines;
      continue;
    }
    const auto [latitude, longitude] = *position;
    ++out.found;
    if (out.stored() >= kTrackReadLimit) continue;  // counted: the caller says there are too many
    RecordBuilder r;
    r.Type(kWaypointType);
    r.Marks();
    r.Latitude(latitude);
    r.Longitude(longitude);
    const ProjectedPoint projected = projection.ProjectTrackPoint(latitude, longitude);
    r.Projection(projected.easting, projected.northing);
    r.Byte(29, kOziTrackSpeed);
    const long long altitude = ParseInteger(fields[4]).value_or(0);
    r.Altitude(altitude == kNoAltitude ? 0 : altitude);
    r.DateTime(DecodeDayNumber(*day_number));
    r.AppendTo(out.records);
  }
  return out;
}

}  // namespace roamsync
