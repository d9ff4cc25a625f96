#pragma once
// Waypoint+ files: waypoints (.WP), routes (.RT), track (.TK). Plain 8-bit text with CR LF.
// Every file starts with the datum line "Datum,WGS84,WGS84,0,0,0,0,0".
//   waypoint: "WP,D,%s, %10.7f,%10.7f,%02d/%02d/%02d, %02d:%02d:%02d,%s " (blank before CR LF)
//             name, latitude, longitude, month/day/year, time, and the comment
//             "%02d/%02d/%02d %02d:%02d num:%3d, alt:%dft" (date, hour:minute, counter, altitude)
//   route:    "RN,%3d,%s" (number + 1, name), then per point
//             "RP,D,%s,%10.7f,%10.7f,%02d/%02d/%02d,%02d:%02d:%02d,%s " with the route's name, the
//             waypoint's position and date, and the comment "[%d]%d:%s" (position, waypoint
//             number, waypoint name); "W,%3d,%3d,%3d,ERROR" for a waypoint not downloaded
//   track:    "TP,D,%10.7f,%10.7f,%02d/%02d/%02d,%02d:%02d:%02d,%d " with the new-segment flag;
//             the record's bytes are printed as stored
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "navdata/formats/format_table.h"
#include "navdata/record_building.h"
#include "navdata/records.h"

namespace roamsync {

inline constexpr const char* kWaypointPlusHeader = "Datum,WGS84,WGS84,0,0,0,0,0\r\n";

std::string WaypointPlusWaypointLine(const Record& waypoint, std::uint16_t& counter);
std::string WaypointPlusRouteLines(std::span<const std::uint8_t> route_records, std::span<const std::uint8_t> waypoints,
                                   int* points);
// The track lines; returns the number of records in use.
int WaypointPlusTrackText(std::span<const std::uint8_t> records, std::string& text);

WrittenFile WaypointPlusWaypointFile(std::span<const std::uint8_t> records, const HeaderFacts& facts);
WrittenFile WaypointPlusRouteFile(std::span<const std::uint8_t> records, int routes,
                                  std::span<const std::uint8_t> waypoints, const HeaderFacts& facts);
WrittenFile WaypointPlusTrackFile(std::span<const std::uint8_t> records, const HeaderFacts& facts);

// Readers. Both skip the first line and end at an empty line; every other line must start
// with the kind's mark ("WP" or "Waypoint"; "TP" or "TrackPoint"), else the file is rejected
// whole. Fields by position: 2 the coordinate form ("D", "DM", "DMS"; anything else keeps the
// form of the line before), then the position by ParseCoordinate, the date month/day/year
// (a year below 2001 gives the year byte 0) and the time; a date or time that does not scan
// keeps what the line before gave.
//
// Waypoints: 3 the name (six characters, cleaned), 4 latitude, 5 longitude, 6 date, 7 time, and
// for a year below 2000 the comment 8 ("%d/%d/%d %d:%d num:%d, alt:%dft"): date, time and, when
// the scan reaches it, the altitude. Symbol and altitude are 0 otherwise. At most 1000.
ReadRecords ReadWaypointPlusWaypoints(std::string_view image);
// Track: 3 latitude, 4 longitude, 5 date, 6 time; altitude 0, each point projected. At most 8192
// are stored; found says how many the file holds.
ReadRecords ReadWaypointPlusTrack(std::string_view image);

}  // namespace roamsync
