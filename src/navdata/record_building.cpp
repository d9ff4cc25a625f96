/*
 * Fills the receiver's 32-byte records field by field at fixed offsets, and packs a route into its
 * ten-record upload image. RecordBuilder starts all zero, and each setter writes its own offsets,
 * except that Name and Projection share bytes 4..11. AppendTo copies the finished bytes out and,
 * for ReadRecords, also keeps the name as the file wrote it. PackRoute builds the route image that
 * RouteFrameRecords later cuts at the first record starting with 0xFFFF.
 */
#include "navdata/record_building.h"

#include <algorithm>

#include "link/frame.h"

namespace roamsync {

namespace {
constexpr std::uint16_t kPointListType = 0x2010;
constexpr std::uint8_t kRouteHeaderMark = 0x7B;
constexpr std::uint8_t kPointListMark = 0x7C;
}  // namespace

void RecordBuilder::Type(std::uint16_t type) { StoreU16(bytes_.data(), type); }

void RecordBuilder::Name(std::string_view name) {
  const std::size_t n = std::min(name.size(), kWaypointNameLimit);
  // Bytes 4..10 are cleared first, so a shorter name leaves no trace of a longer one. At most six
  // characters are copied, which keeps byte 10 zero as the terminator.
  std::fill(bytes_.begin() + 4, bytes_.begin() + 11, 0);
  std::copy_n(name.begin(), n, bytes_.begin() + 4);
}

void RecordBuilder::Latitude(std::int32_t value) { StoreU32(bytes_.data() + 12, static_cast<std::uint32_t>(value)); }
void RecordBuilder::Longitude(std::int32_t value) { StoreU32(bytes_.data() + 16, static_cast<std::uint32_t>(value)); }
std::int32_t RecordBuilder::longitude() const { return static_cast<std::int32_t>(LoadU32(bytes_.data() + 16)); }

void RecordBuilder::Altitude(long long feet) {
  // Out-of-range altitudes saturate: 40000 ft is stored as 32767, and -40000 ft as -32768.
  const long long held = std::clamp<long long>(feet, INT16_MIN, INT16_MAX);
  StoreU16(bytes_.data() + 20, static_cast<std::uint16_t>(static_cast<std::int16_t>(held)));
}

void RecordBuilder::DateTime(int year, int month, int day, int hour, int minute, int second) {
  // The receiver counts years from 2000 in one byte: a year outside 2000-2255 is held at the
  // nearer end rather than wrapped (1999 would become 2255).
  bytes_[22] = static_cast<std::uint8_t>(std::clamp(year, 2000, 2255) - 2000);
  bytes_[23] = static_cast<std::uint8_t>(month);
  bytes_[24] = static_cast<std::uint8_t>(day);
  bytes_[25] = static_cast<std::uint8_t>(hour);
  bytes_[26] = static_cast<std::uint8_t>(minute);
  bytes_[27] = static_cast<std::uint8_t>(second);
}

// Writes bytes 4..11, the same bytes Name uses; whichever of the two is called last decides them.
void RecordBuilder::Projection(std::int32_t easting, std::int32_t northing) {
  StoreU32(bytes_.data() + 4, static_cast<std::uint32_t>(easting));
  StoreU32(bytes_.data() + 8, static_cast<std::uint32_t>(northing));
}

std::array<std::uint8_t, kRecordsPerRoute * kRecordSize> PackRoute(std::string_view name,
                                                                   std::span<const std::uint16_t> indices) {
  std::array<std::uint8_t, kRecordsPerRoute * kRecordSize> route;
  // Everything not written below stays 0xFF, which marks the unused records and the unused
  // point-list slots.
  route.fill(0xFF);
  std::uint8_t* header = route.data();
  StoreU16(header, kRouteHeaderType);
  header[2] = 0xFF;
  const std::size_t n = std::min(name.size(), kRouteNameLimit);
  std::copy_n(name.begin(), n, header + 4);
  // The name takes at most twelve characters at bytes 4..15, so the terminator lands at byte 16 at
  // the latest, which is zeroed anyway.
  header[4 + n] = 0;
  header[16] = 0;
  header[30] = kRouteHeaderMark;
  header[31] = kRecordInUse;

  std::vector<std::uint16_t> entries(indices.begin(), indices.begin() + std::min(indices.size(), kRoutePointLimit));
  // kNoWaypoint ends the list and takes a slot of its own: 13 points fit in one list, 14 need a
  // second list holding only the terminator, and 125 points plus the end make 126 entries, exactly
  // nine lists.
  entries.push_back(kNoWaypoint);
  const std::size_t lists = (entries.size() + kEntriesPerPointList - 1) / kEntriesPerPointList;
  for (std::size_t list = 0; list < lists; ++list) {
    std::uint8_t* record = route.data() + (list + 1) * kRecordSize;
    StoreU16(record, kPointListType);
    for (std::size_t e = 0; e < kEntriesPerPointList; ++e) {
      const std::size_t at = list * kEntriesPerPointList + e;
      if (at < entries.size()) StoreU16(record + 2 + 2 * e, entries[at]);
    }
    // The last list is marked kLastPointList and the earlier ones kPointListMark.
    record[30] = list + 1 == lists ? kLastPointList : kPointListMark;
    record[31] = kRecordInUse;
  }
  return route;
}

}  // namespace roamsync
