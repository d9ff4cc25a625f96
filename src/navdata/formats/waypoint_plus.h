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

#include "navdata/formats/format_table.h"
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

}  // namespace roamsync
