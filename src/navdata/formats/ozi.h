#pragma once
// OziExplorer files: waypoints (.WPT), routes (.RTE), track (.PLT). Plain 8-bit text, every
// line ending CR LF on every platform; the blanks of the layouts are part of them.
//
// Waypoint file:
//   OziExplorer Waypoint File Version 1.0
//   WGS 84
//   Reserved 2,Device N%08d,Total waypoints:%3d      serial, the receiver's waypoint count
//   Reserved 3
//   then per waypoint in use:
//   %3d,%s,%10.7f,%10.7f,0,%d,1,0,0,65535,, 0, 0,0,%d,6,0,17,0,10.0,2,,, (blank before CR LF)
//     counter, name, latitude, longitude, symbol, altitude in feet (signed)
// Route file:
//   "OziExplorer Route File Version 2.1 ", "WGS 84", "Reserved 1 ",
//   "Reserved 2,Device N%08d,Total routes:%d "       serial, the receiver's route count
//   then per route "R,%3d,%s,GPS ROUTE,16711680" (number + 1, name) and per point
//   "W,%3d,%3d,%3d,%s,%10.7f,%10.7f,0.0000000,%d,1,0,0,65535,,0,0" (route, position,
//   waypoint number + 1, name, latitude, longitude, symbol), or "W,%3d,%3d,%3d,ERROR" for a
//   point whose waypoint was not downloaded.
// Track file:
//   "OziExplorer Track Point File Version 2.1", "WGS 84", "Altitude is in feet,UTC ",
//   "Device N%08d,Track ", "0,2,255,GPS Track 0 ,0,0,2,8421376" (no CR LF: the text starts
//   with one), then "%-8d" of the points in use on its own line, then per point
//   "%10.6f,%10.6f,%2d,%8d, %15.7f, %02d-%s-%02d, %02d:%02d:%02d"
//     latitude, longitude, new-segment flag, altitude, OLE date, day, month name, year, time
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/local_time.h"
#include "navdata/formats/format_table.h"
#include "navdata/record_building.h"
#include "navdata/records.h"

namespace roamsync {

// Days from 1899-12-30 to 1970-01-01, the epoch of the OLE automation date.
inline constexpr long kOleEpochToUnixDays = 25569;

std::string OziWaypointHeader(std::uint32_t serial, int waypoint_count);
std::string OziRouteHeader(std::uint32_t serial, int route_count);
std::string OziTrackHeader(std::uint32_t serial);

// One waypoint line, numbered by counter, which then advances.
std::string OziWaypointLine(const Record& waypoint, std::uint16_t& counter);
// The lines of one route, its points looked up among the downloaded waypoints. points
// receives the number of route points written.
std::string OziRouteLines(std::span<const std::uint8_t> route_records, std::span<const std::uint8_t> waypoints,
                          int* points);
// The points the track file holds, with the date and time it shows for each: records in use
// whose second is below 60, the month taken mod 13, the day AND 31, hour mod 24, minute mod 60;
// the points stop at the first impossible date, and there are none when the first record's
// date cannot be a date. The GPX and KML copies are made from exactly these points.
struct OziTrackPoint {
  const std::uint8_t* record;
  RecordDateTime time;
  bool new_segment;  // the first record: the track is one segment
};
struct OziTrackPoints {
  std::vector<OziTrackPoint> points;
  std::size_t in_use = 0;  // records in use, the count the file states
  int result = 0;          // records in use, or 0 when the points stopped at an impossible date
};
OziTrackPoints SelectOziTrackPoints(std::span<const std::uint8_t> records);

// The whole track text after its header. Returns the number of records in use, or 0 when the
// conversion stopped at an impossible date; text receives what was written.
int OziTrackText(std::span<const std::uint8_t> records, std::string& text);

// The OLE automation date of a calendar date and time (1900-01-01 00:00 is 2.0). Valid only
// for a possible date.
long double OleDate(int year, int month, int day, int hour, int minute, int second);

// The table's writers.
WrittenFile OziWaypointFile(std::span<const std::uint8_t> records, const HeaderFacts& facts);
WrittenFile OziRouteFile(std::span<const std::uint8_t> records, int routes, std::span<const std::uint8_t> waypoints,
                         const HeaderFacts& facts);
WrittenFile OziTrackFile(std::span<const std::uint8_t> records, const HeaderFacts& facts);

// Readers. Each takes the file image and gives the receiver's records.
//
// Waypoints: the lines after the first four, fields by position: 2 the name (at most 20 blanks
// skipped, six characters, cleaned, "Z" when nothing is left), 3 and 4 latitude and longitude
// in decimal degrees, 6 the symbol, 15 the altitude in feet (-777, no altitude, is 0). The date
// and time are now's. An empty line ends the reading; a line without a comma, or whose
// position is not a number, gives nothing. At most 1000 are stored; found says how many the
// file holds. scrambled gives the receiver's
// scrambled image variant (type 0x4800, the longitude's upper bytes XORed with its lowest).
ReadRecords ReadOziWaypoints(std::string_view image, const LocalTime& now, bool scrambled = false);

// Routes, ten records each (PackRoute), of waypoints already on the receiver: an "R" line starts a
// route named by its third field (twelve characters), each "W" line adds the receiver's
// waypoint number one below its fourth field; at most 125 points a route.
ReadRecords ReadOziRouteByNumber(std::string_view image);

// Routes whose points become new waypoints as they are read: each "W" line (fields 5 name,
// 6 and 7 position, 9 symbol, 14 the description) is handed to add_waypoint, which adds it to
// the receiver and gives its number (none when that failed: the route then refers to 0xFFFF).
// send_text, when given, receives the number and the description of each added waypoint that
// has one (at most 54 characters).
using AddWaypoint = std::function<std::optional<std::uint16_t>(const std::array<std::uint8_t, kRecordSize>& record)>;
using SendWaypointText = std::function<void(std::uint16_t number, std::string_view text)>;
ReadRecords ReadOziRouteWithWaypoints(std::string_view image, const LocalTime& now, const AddWaypoint& add_waypoint,
                                      const SendWaypointText& send_text);

// Track: the sixth line states the number of points N, the lines after it are points: 1 and 2
// latitude and longitude (empty is 0), 4 the altitude in feet, 5 the date as days since
// 30 December 1899 with the time as fraction (empty: 1 January 2000), rounded to the second
// from 600 ms on. Each point is projected (TrackProjection) and marked with speed byte 31. At
// most 8192 are stored; found says how many the file holds.
ReadRecords ReadOziTrack(std::string_view image);

}  // namespace roamsync
