#pragma once
// What the text formats share: a waypoint file is a header and a line per waypoint in use,
// numbered from 1; a route file is a header and the lines of every route received.
#include <cstdint>
#include <span>
#include <string>

#include "navdata/formats/format_table.h"
#include "navdata/records.h"

namespace roamsync {

using WaypointLineWriter = std::string (*)(const Record& waypoint, std::uint16_t& counter);
using RouteLinesWriter = std::string (*)(std::span<const std::uint8_t> route_records,
                                         std::span<const std::uint8_t> waypoints, int* points);

WrittenFile WaypointLinesFile(std::span<const std::uint8_t> records, std::string header, WaypointLineWriter line);
WrittenFile RouteLinesFile(std::span<const std::uint8_t> records, int routes, std::span<const std::uint8_t> waypoints,
                           std::string header, RouteLinesWriter lines);

}  // namespace roamsync
