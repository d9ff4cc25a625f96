/*
 * Writes the raw record images: each writer ignores every argument but the records and returns the
 * received bytes as the file's text, with zero counts and nothing listed.
 */
#include "navdata/formats/raw_records.h"

namespace roamsync {

namespace {
WrittenFile Unchanged(std::span<const std::uint8_t> records) {
  return {std::string(reinterpret_cast<const char*>(records.data()), records.size()), 0, {}, 0};
}
}  // namespace

WrittenFile RawWaypointFile(std::span<const std::uint8_t> records, const HeaderFacts&) { return Unchanged(records); }

WrittenFile RawRouteFile(std::span<const std::uint8_t> records, int, std::span<const std::uint8_t>, const HeaderFacts&) {
  return Unchanged(records);
}

WrittenFile RawTrackFile(std::span<const std::uint8_t> records, const HeaderFacts&) { return Unchanged(records); }

}  // namespace roamsync
