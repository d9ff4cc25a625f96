/*
 * Writes and reads Waypoint+ text files. The writers turn fixed-size device records into "WP",
 * "RP"/"W" and "TP" lines, each ending in a blank and CR LF, and hand them to the shared file
 * builders with the datum header. The readers share ReadWaypointPlusLines, which skips the datum
 * line, rejects the whole file on a foreign line, and passes each line's fields to a per-kind
 * lambda. A LineState carries the coordinate form, date and time from one line to the next, so an
 * unparsable field inherits the previous line's value.
 */
#include "navdata/formats/waypoint_plus.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "navdata/formats/record_files.h"
#include "navdata/formats/text_format.h"
#include "navdata/formats/text_scan.h"
#include "navdata/formats/track_projection.h"

namespace roamsync {

// The counter is printed and then incremented, so successive calls number the waypoints in order;
// the comment's clock shows hours and minutes only.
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
  // Route numbers are stored from 0 and printed from 1.
  const int route = header.route_number() + 1;
  const std::string route_name = header.name(kRouteNameSize);
  std::string text = "RN," + PadLeft(route, 3) + "," + route_name + "\r\n";
  std::uint8_t position = 0;  // counted from 1 across all point lists
  for (const std::uint16_t entry : WalkRoute(route_records)) {
    ++position;
    const std::uint8_t* found = FindWaypointByNumber(waypoints, entry);
    // A missing waypoint still uses up a position, so later points keep their place; a missing
    // third entry of route 2 gives "W,  2,  3,...,ERROR".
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
  // The count includes entries whose waypoint was not found.
  if (points) *points = position;
  return text;
}

int WaypointPlusTrackText(std::span<const std::uint8_t> records, std::string& text) {
  // Integer division ignores a trailing partial record.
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
  // Records in use: count minus those skipped.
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
  // When the first date check fails, the text returns 0, so every record is counted as skipped and
  // the file holds only the header.
  file.skipped = static_cast<int>(records.size() / kRecordSize) - WaypointPlusTrackText(records, file.text);
  return file;
}

namespace {
// What the lines of a Waypoint+ file carry over from one to the next.
struct LineState {
  CoordinateForm form = CoordinateForm::kD;
  int date[3] = {0, 0, 0};  // month, day, year
  int time[3] = {0, 0, 0};  // hour, minute, second
};

void ReadForm(std::string_view field, LineState& state) {
  // A field matching none of these leaves the form of the previous line.
  if (field == "D") state.form = CoordinateForm::kD;
  if (field == "DM") state.form = CoordinateForm::kDM;
  if (field == "DMS") state.form = CoordinateForm::kDMS;
}

// Example: 2005 + 48 = 2053, and 2053 & 0xFF = 5; 2000 and earlier give 0.
std::uint8_t YearByte(int year) { return year < 2001 ? 0 : static_cast<std::uint8_t>((year + 48) & 0xFF); }

// A position field: none when it is not a coordinate of the form.
std::optional<std::int32_t> Position(std::string_view field, CoordinateForm form) { return ReadCoordinate(field, form); }

// The comment of a waypoint dated before 2000: "%d/%d/%d %d:%d num:%d, alt:%dft".
void ReadOldComment(std::string_view comment, LineState& state, RecordBuilder& r) {
  int date[3] = {state.date[0], state.date[1], state.date[2]};
  // The scan works on a copy and is committed only when all three parts are read, so a partial
  // date leaves the state untouched.
  if (ScanIntegers(comment, '/', date, 3) < 3) return;
  std::copy(std::begin(date), std::end(date), state.date);
  // The first blank after the leading blanks separates the date from the clock.
  const auto blank = comment.find(' ', comment.find_first_not_of(' '));
  if (blank == std::string_view::npos) return;
  int clock[2] = {state.time[0], state.time[1]};
  if (ScanIntegers(comment.substr(blank), ':', clock, 2) < 2) return;
  state.time[0] = clock[0];
  state.time[1] = clock[1];
  const auto alt = comment.find(" alt:");
  // Altitude is taken only when both tags are present; alt + 5 skips " alt:".
  if (comment.find("num:") != std::string_view::npos && alt != std::string_view::npos) {
    if (const auto feet = ParseInteger(comment.substr(alt + 5))) r.Altitude(*feet);
  }
}

// Reads the lines of a Waypoint+ file: take turns the fields of one line after its mark into a
// record (false: the line gives nothing). Lines beyond limit are counted in found, not stored.
template <typename Take>
ReadRecords ReadWaypointPlusLines(std::string_view image, std::string_view mark, std::string_view long_mark,
                                  std::size_t limit, Take&& take) {
  ReadRecords out;
  Tokenizer lines = NextLine(image);
  // The first line, the datum, is skipped; an empty image gives no records.
  if (!lines.Next()) return out;
  LineState state;
  while (const auto line = lines.Next()) {
    if (line->empty()) {
      // Non-blank lines after the empty line are counted as skipped, not read.
      out.skipped_lines += NonBlankLinesLeft(lines);  // an empty line ends the reading
      break;
    }
    const LineFields fields(*line, ',', true);
    // Field 1 is the line's mark, matching the field numbering of the header comment.
    const std::string_view first = fields[1];
    if (first != mark && first != long_mark) {
      // Not a line of this kind: nothing of the file is sent.
      out.records.clear();
      out.names_as_written.clear();
      out.found = 0;
      out.rejected = true;
      return out;
    }
    RecordBuilder r;
    if (!take(fields, state, r)) {
      ++out.skipped_lines;
      continue;
    }
    ++out.found;
    // Records past the limit still increase found, so the caller can see how many the file holds.
    if (out.stored() >= limit) continue;  // counted in found: the caller says there are too many
    r.Type(kWaypointType);
    r.Marks();
    // The year comes from the state, so a line whose date did not scan gets the previous line's
    // year.
    r.YearByte(YearByte(state.date[2]));
    r.AppendTo(out);
  }
  return out;
}


void PutDateTime(RecordBuilder& r, const LineState& state) {
  // Only month, day and time go in here; the year is stored separately through YearByte.
  r.DateTime(0, state.date[0], state.date[1], state.time[0], state.time[1], state.time[2]);
}
}  // namespace

ReadRecords ReadWaypointPlusWaypoints(std::string_view image) {
  return ReadWaypointPlusLines(image, "WP", "Waypoint", kWaypointReadLimit,
                               [](const LineFields& f, LineState& state, RecordBuilder& r) {
    ReadForm(f[2], state);
    const auto latitude = Position(f[4], state.form);
    const auto longitude = Position(f[5], state.form);
    if (!latitude || !longitude || !OnEarth(*latitude, *longitude)) return false;
    // The stored name is truncated to the limit before cleaning and encoding, while the full field
    // is kept as written.
    r.Name(EncodeDeviceName(CleanWaypointName(f[3].substr(0, kWaypointNameLimit))));
    r.NameAsWritten(f[3]);
    r.Latitude(*latitude);
    r.Longitude(*longitude);
    // The scan results are ignored, so fields that do not scan keep the previous line's date and
    // time.
    ScanIntegers(f[6], '/', state.date, 3);
    ScanIntegers(f[7], ':', state.time, 3);
    // Before 2000 the comment can overwrite the date, the hour and minute, and the altitude.
    if (state.date[2] < 2000) ReadOldComment(f[8], state, r);
    PutDateTime(r, state);
    return true;
  });
}

ReadRecords ReadWaypointPlusTrack(std::string_view image) {
  // One projection serves every point of this read and is captured by reference in the lambda.
  TrackProjection projection;
  return ReadWaypointPlusLines(image, "TP", "TrackPoint", kTrackReadLimit,
                               [&projection](const LineFields& f, LineState& state, RecordBuilder& r) {
    ReadForm(f[2], state);
    const auto latitude = Position(f[3], state.form);
    const auto longitude = Position(f[4], state.form);
    if (!latitude || !longitude || !OnEarth(*latitude, *longitude)) return false;
    r.Latitude(*latitude);
    r.Longitude(*longitude);
    const ProjectedPoint projected = projection.ProjectTrackPoint(*latitude, *longitude);
    r.Projection(projected.easting, projected.northing);
    ScanIntegers(f[5], '/', state.date, 3);
    ScanIntegers(f[6], ':', state.time, 3);
    PutDateTime(r, state);
    return true;
  });
}

}  // namespace roamsync
