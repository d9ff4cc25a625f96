#pragma once
// OziExplorer (format 0) and Waypoint+ (format 1) texts of the receiver's records. Every line
// ends with CR LF on every platform; the blanks of the layouts are part of them.
#include <cstdint>
#include <span>
#include <string>

#include "navdata/records.h"

namespace roamsync {

enum class TextFormat : std::uint8_t { kOzi = 0, kWaypointPlus = 1, kRaw = 2 };

// Days from 1899-12-30 to 1970-01-01, the epoch of the OLE automation date.
inline constexpr long kOleEpochToUnixDays = 25569;

std::string WaypointFileHeader(TextFormat format, std::uint32_t serial, int waypoint_count);
std::string RouteFileHeader(TextFormat format, std::uint32_t serial, int route_count);
// The OziExplorer track header has no final CR LF: the track text starts with one.
std::string TrackFileHeader(TextFormat format, std::uint32_t serial);

// One waypoint line, numbered by counter, which then advances. Empty for the raw format.
std::string FormatWaypoint(const Record& waypoint, TextFormat format, std::uint16_t& counter);

// The lines of one route: its R/RN line and a line per point, looked up among the downloaded
// waypoints. points receives the number of route points written.
std::string FormatRoute(std::span<const std::uint8_t> route_records, TextFormat format,
                        std::span<const std::uint8_t> waypoints, int* points);

// The whole track text after its header, from count records. Returns the number of records in
// use, or 0 when the conversion stopped at an impossible date; text receives what was written.
int FormatTrack(std::span<const std::uint8_t> records, TextFormat format, std::string& text);

// The OLE automation date of a calendar date and time (1900-01-01 00:00 is 2.0). Valid only
// for a possible date.
long double OleDate(int year, int month, int day, int hour, int minute, int second);
bool IsPossibleDate(int year, int month, int day);

}  // namespace roamsync
