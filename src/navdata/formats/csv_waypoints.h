#pragma once
// A comma-separated waypoint list, read only:
//   Longitude,Latitude,Name                      (the header line, optional)
//   -122.0840575,37.4219999,"Home base"
// Double quotes count as blanks; the name is the first word after the second comma. Each
// waypoint gets now's date and time and the symbol 37.
#include <string_view>

#include "device/local_time.h"
#include "navdata/record_building.h"

namespace roamsync {

inline constexpr std::string_view kCsvWaypointHeader = "Longitude,Latitude,Name";
inline constexpr std::uint8_t kCsvWaypointSymbol = 37;

// At most 1000 are stored; found says how many the file holds. A line without a longitude and
// a latitude gives nothing and is counted.
ReadRecords ReadCsvWaypoints(std::string_view image, const LocalTime& now);

}  // namespace roamsync
