#pragma once
// The input from which gpsbabel makes the GPX and KML copies of the waypoints and the track: a
// comma-separated file of its "unicsv" kind, written from the same records as the OziExplorer
// file, with a header line naming the columns. Read with "-i unicsv,utc=0": times are UTC.
//   waypoints: name,lat,lon,alt,symbol,utc_d,utc_t
//   track:     lat,lon,alt,utc_d,utc_t
// lat/lon in degrees with seven decimals; alt in metres (feet x 0.3048, signed, four
// decimals); utc_d "YYYY/MM/DD" and utc_t "hh:mm:ss", empty for a waypoint whose date cannot be
// real. Lines end with CR LF.
// Names are read as gpsbabel reads the .WPT, in Windows code page 1252, so the copies show the
// same names whichever file they were made from.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace roamsync {

// The waypoint records at the given offsets (those the waypoint file lists), in that order.
std::string UnicsvWaypoints(std::span<const std::uint8_t> records, const std::vector<std::size_t>& listed);
// The points of the OziExplorer track file, with the times it shows.
std::string UnicsvTrack(std::span<const std::uint8_t> records);

// A waypoint name as a quoted UTF-8 field: bytes in code page 1252, quotes doubled, control
// characters left out.
std::string CsvName(std::string_view name);
// Feet as metres, "%.4f", keeping the sign.
std::string FeetAsMetres(std::int16_t feet);

}  // namespace roamsync
