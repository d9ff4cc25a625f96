/*
 * Reads and edits the navigation tables in place in the flash. At adds the window base to a table
 * offset, while track and log records are addressed through Direct: the track starts right after
 * the window and the log at its own base. Every count is worked out from the bytes on each call:
 * waypoints up to the last written slot, routes by their in-use headers, and track and log by
 * their leading in-use records. Erased flash reads 0xFF, so the delete methods fill with 0xFF.
 * Byte 31 of a record is its in-use mark.
 */
#include "tables.h"

#include <algorithm>
#include <cstring>

#include "link/frame.h"

namespace roamsync::sim {

namespace {
bool InUse(const std::uint8_t* record) { return record[31] == kInUse; }
// A deleted waypoint keeps its type, so it still counts as written; only an erased slot reads
// 0xFFFF.
bool Written(const std::uint8_t* record) { return LoadU16(record) != 0xFFFF; }
}  // namespace

// Stops at the first record not in use, so records after a gap are never counted.
std::uint32_t Tables::LeadingInUse(std::uint32_t base, std::uint32_t capacity) const {
  const std::uint8_t* records = flash_.Direct(base, capacity * kRecordSize);
  std::uint32_t n = 0;
  while (n < capacity && InUse(records + n * kRecordSize)) ++n;
  return n;
}

std::uint32_t Tables::WaypointCount() const {
  const std::uint8_t* table = At(kWaypointTableOffset, kWaypointCapacity * kRecordSize);
  // Scans back from the last slot, so holes below the last written slot are counted: 42 written
  // slots with 7 and 23 deleted still give 42.
  for (std::uint32_t n = kWaypointCapacity; n > 0; --n) {
    if (Written(table + (n - 1) * kRecordSize)) return n;
  }
  return 0;
}

std::uint32_t Tables::RouteCount() const {
  std::uint32_t count = 0;
  for (std::uint32_t r = 0; r < kRouteCapacity; ++r) {
    // Route slots are kRecordsPerRoute records apart, and only the first record, the header, is
    // looked at.
    const std::uint8_t* header = At(kRouteTableOffset + r * kRecordsPerRoute * kRecordSize, kRecordSize);
    if (LoadU16(header) == kRouteHeaderType && InUse(header)) ++count;
  }
  return count;
}

// The track base moves with the window, so it follows the receiver model.
std::uint32_t Tables::TrackCount() const { return LeadingInUse(window_ + kWindowSize, kTrackCapacity); }
std::uint32_t Tables::LogCount() const { return LeadingInUse(kLogAreaBase, kLogCapacityRecords); }

std::string Tables::ReadText(std::uint32_t offset, std::uint32_t size) const {
  const auto* p = reinterpret_cast<const char*>(At(offset, size));
  // The text ends at the first zero byte, or at size when there is none.
  const std::size_t length = std::find(p, p + size, '\0') - p;
  std::string text(p, length);
  // Erased flash reads as 0xFF: no text there.
  if (!text.empty() && static_cast<unsigned char>(text[0]) == 0xFF) return {};
  return text;
}

void Tables::WriteText(std::uint32_t offset, std::uint32_t size, std::string_view text) {
  std::uint8_t* p = At(offset, size);
  // At most size - 1 bytes are copied, so the last byte stays 0: a 20-character name in 14 bytes
  // keeps 13 characters.
  std::fill_n(p, size, 0);
  std::memcpy(p, text.data(), std::min<std::size_t>(text.size(), size - 1));
}

std::string Tables::UserName() const { return ReadText(kUserNameOffset, kUserNameSize); }
void Tables::SetUserName(const std::string& name) { WriteText(kUserNameOffset, kUserNameSize, name); }

// Device information record, 32 bytes little-endian:
//   0 waypoint count (2)  2 route count (1)  3 track flag (1)  4 track address (4)
//   8 serial number (4)  12 track point count (2)  14 format version (2)
//  16 user name (14, zero-terminated)  30 log record count (2)
std::vector<std::uint8_t> Tables::DeviceInfo(std::uint32_t serial, std::uint16_t format_version) const {
  std::vector<std::uint8_t> info(32, 0);
  const std::uint32_t track = TrackCount();
  StoreU16(info.data(), static_cast<std::uint16_t>(WaypointCount()));
  info[2] = static_cast<std::uint8_t>(RouteCount());
  info[3] = track > 0 ? 1 : 0;
  // The track area's base is reported even when the track is empty.
  StoreU32(info.data() + 4, window_ + kWindowSize);
  StoreU32(info.data() + 8, serial);
  StoreU16(info.data() + 12, static_cast<std::uint16_t>(track));
  StoreU16(info.data() + 14, format_version);
  const std::string name = UserName();
  // At most 13 bytes are copied, so the name stays zero-terminated inside its 14-byte field.
  std::memcpy(info.data() + 16, name.data(), std::min<std::size_t>(name.size(), 13));
  StoreU16(info.data() + 30, static_cast<std::uint16_t>(LogCount()));
  return info;
}

std::uint8_t* Tables::WaypointSlot(std::uint32_t index) {
  return At(kWaypointTableOffset + index * kRecordSize, kRecordSize);
}
std::uint8_t* Tables::RouteSlot(std::uint32_t index) {
  return At(kRouteTableOffset + index * kRecordsPerRoute * kRecordSize, kRecordsPerRoute * kRecordSize);
}
std::uint8_t* Tables::TrackRecord(std::uint32_t index) {
  return flash_.Direct(window_ + kWindowSize + index * kRecordSize, kRecordSize);
}
std::uint8_t* Tables::LogRecord(std::uint32_t index) {
  return flash_.Direct(kLogAreaBase + index * kRecordSize, kRecordSize);
}
std::uint8_t* Tables::WaypointText(std::uint32_t index) {
  return At(kWaypointTextOffset + index * kWaypointTextSize, kWaypointTextSize);
}

// n counts only routes in use: with slot 2 free, n = 2 returns slot 3.
std::vector<std::uint8_t> Tables::RouteRecords(std::uint32_t n) const {
  std::uint32_t seen = 0;
  for (std::uint32_t r = 0; r < kRouteCapacity; ++r) {
    const std::uint8_t* slot = At(kRouteTableOffset + r * kRecordsPerRoute * kRecordSize, kRecordsPerRoute * kRecordSize);
    if (LoadU16(slot) != kRouteHeaderType || !InUse(slot)) continue;
    if (seen++ != n) continue;
    std::uint32_t records = 1;
    // A header marked kPointMark has no point lists and is returned alone.
    if (slot[30] != kPointMark) {
      // Point lists follow up to the one marked last.
      while (records < kRecordsPerRoute && LoadU16(slot + records * kRecordSize) == kRouteListType) {
        const bool last = slot[records * kRecordSize + 30] == kListLast;
        ++records;
        if (last) break;
      }
    }
    return {slot, slot + records * kRecordSize};
  }
  return {};
}

int Tables::AppendWaypoints(std::span<const std::uint8_t> records) {
  if (records.empty() || records.size() % kRecordSize != 0) return -1;
  // New records go after the last written slot, holes included: with a count of 42, three records
  // fill slots 42 to 44 and 42 is returned.
  const std::uint32_t first = WaypointCount();
  const std::uint32_t n = static_cast<std::uint32_t>(records.size() / kRecordSize);
  // The capacity is checked before any write, so records that do not all fit store nothing.
  if (first + n > kWaypointCapacity) return -1;
  for (std::uint32_t i = 0; i < n; ++i) {
    std::uint8_t* slot = WaypointSlot(first + i);
    std::memcpy(slot, records.data() + i * kRecordSize, kRecordSize);
    // Whatever number was sent is replaced by the slot index.
    StoreU16(slot + 2, static_cast<std::uint16_t>(first + i));
    // A cleared mark is a deleted slot sent as a table image holds it: it stays deleted, so the
    // slots after it keep their numbers. Any other mark is taken for a waypoint in use.
    if (slot[31] != kDeleted) slot[31] = kInUse;
  }
  return static_cast<int>(first);
}

int Tables::StoreRoute(std::span<const std::uint8_t> records) {
  if (records.empty() || records.size() % kRecordSize != 0 || records.size() > kRecordsPerRoute * kRecordSize ||
      LoadU16(records.data()) != kRouteHeaderType) {
    return -1;
  }
  for (std::uint32_t r = 0; r < kRouteCapacity; ++r) {
    std::uint8_t* slot = RouteSlot(r);
    // Any slot without an in-use route header is free, whether it is erased or deleted.
    if (LoadU16(slot) == kRouteHeaderType && InUse(slot)) continue;
    // The whole slot is erased first, so point lists left by an earlier route cannot follow the
    // new one.
    std::fill_n(slot, kRecordsPerRoute * kRecordSize, 0xFF);
    std::memcpy(slot, records.data(), records.size());
    slot[2] = static_cast<std::uint8_t>(r);
    slot[31] = kInUse;
    return static_cast<int>(r);
  }
  return -1;
}

void Tables::DeleteAllWaypoints() {
  // The waypoint text area is erased along with the records.
  std::fill_n(At(kWaypointTableOffset, kWaypointCapacity * kRecordSize), kWaypointCapacity * kRecordSize, 0xFF);
  std::fill_n(At(kWaypointTextOffset, kWaypointCapacity * kWaypointTextSize), kWaypointCapacity * kWaypointTextSize,
              0xFF);
}

void Tables::DeleteAllRoutes() {
  const std::uint32_t size = kRouteCapacity * kRecordsPerRoute * kRecordSize;
  std::fill_n(At(kRouteTableOffset, size), size, 0xFF);
}

void Tables::DeleteLog() { std::fill_n(flash_.Direct(kLogAreaBase, kLogAreaSize), kLogAreaSize, 0xFF); }

}  // namespace roamsync::sim
