#pragma once
// Raw record images (.BWP, .BRT, .BTK): the receiver's 32-byte records exactly as they came,
// records not in use included, without header or trailer. Routes are their received records,
// one route after the other.
#include <span>

#include "navdata/formats/format_table.h"

namespace roamsync {

WrittenFile RawWaypointFile(std::span<const std::uint8_t> records, const HeaderFacts& facts);
WrittenFile RawRouteFile(std::span<const std::uint8_t> records, int routes, std::span<const std::uint8_t> waypoints,
                         const HeaderFacts& facts);
WrittenFile RawTrackFile(std::span<const std::uint8_t> records, const HeaderFacts& facts);

}  // namespace roamsync
