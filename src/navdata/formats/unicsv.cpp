/*
 * Writes waypoints and track points as unicsv text. Each file has a header row, then one
 * CRLF-ended row per record with a decimal-degree position, the altitude in metres and the UTC
 * date and time. Names go out quoted, with their bytes converted to UTF-8 by CsvName.
 */
#include "navdata/formats/unicsv.h"

#include "navdata/formats/ozi.h"
#include "navdata/formats/text_format.h"
#include "navdata/records.h"

namespace roamsync {

namespace {
constexpr long double kMetresPerFoot = 0.3048L;

// Year first and four digits wide: 2010/05/17.
std::string Date(const RecordDateTime& t) { return ZeroPad(t.year, 4) + "/" + ZeroPad(t.month, 2) + "/" + ZeroPad(t.day, 2); }

std::string Position(const Record& r) { return Degrees(r.latitude(), 7, 0) + "," + Degrees(r.longitude(), 7, 0); }

// The characters 0x80..0x9F of Windows code page 1252; the five it leaves undefined stand for
// themselves.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Takes only code points below 0x10000, which covers all CsvName passes; 0xE9 becomes the bytes C3
// A9.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}
}  // namespace

std::string CsvName(std::string_view name) {
  std::string field = "\"";
  for (const char byte : name) {
    const auto c = static_cast<unsigned char>(byte);
    if (c < 0x20 || c == 0x7F) continue;  // a line break would end the line; the copies drop them anyway
    // A quote is doubled, as CSV escapes it: a"b is written "a""b".
    if (c == '"') {
      field += "\"\"";
    } else if (c >= 0x80 && c < 0xA0) {
      // Bytes 0x80..0x9F are looked up in the table at c - 0x80.
      AppendUtf8(field, kWindows1252High[c - 0x80]);
    } else {
      // Printable ASCII stays one byte; bytes from 0xA0 up are their own code point and take two
      // bytes in UTF-8.
      AppendUtf8(field, c);
    }
  }
  return field + "\"";
}

// Four decimals and no padding: 100 feet gives 30.4800.
std::string FeetAsMetres(std::int16_t feet) { return Fixed(static_cast<long double>(feet) * kMetresPerFoot, 4); }

// listed holds the byte offsets of the records to write, such as the ones WaypointLinesFile
// gathers.
std::string UnicsvWaypoints(std::span<const std::uint8_t> records, const std::vector<std::size_t>& listed) {
  std::string text = "name,lat,lon,alt,symbol,utc_d,utc_t\r\n";
  for (const std::size_t at : listed) {
    const Record waypoint(records.data() + at);
    const RecordDateTime t = waypoint.date_time();
    // A date or time out of range leaves both utc_d and utc_t empty rather than writing an
    // impossible value.
    const bool dated = IsPossibleDate(t.year, t.month, t.day) && t.hour < 24 && t.minute < 60 && t.second < 60;
    text += CsvName(waypoint.name(kWaypointNameSize)) + "," + Position(waypoint) + "," +
            FeetAsMetres(waypoint.altitude_feet()) + "," + std::to_string(waypoint.symbol()) + "," +
            (dated ? Date(t) + "," + ClockText(t.hour, t.minute, t.second) : std::string(",")) + "\r\n";
  }
  return text;
}

std::string UnicsvTrack(std::span<const std::uint8_t> records) {
  std::string text = "lat,lon,alt,utc_d,utc_t\r\n";
  // SelectOziTrackPoints decides which points are written and supplies their times; the record
  // supplies position and altitude.
  for (const OziTrackPoint& p : SelectOziTrackPoints(records).points) {
    const Record point(p.record);
    text += Position(point) + "," + FeetAsMetres(point.altitude_feet()) + "," + Date(p.time) + "," +
            ClockText(p.time.hour, p.time.minute, p.time.second) + "\r\n";
  }
  return text;
}

}  // namespace roamsync
