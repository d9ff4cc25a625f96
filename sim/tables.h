#pragma once
// The navigation tables inside the memory window and the counts derived from them.
//   waypoints: 1000 slots; a slot's index is the waypoint number. Deleting one clears its
//              in-use mark (0x00), so the table keeps holes; the count is the length of the
//              used part, holes included, as the receiver reports it.
//   routes:    20 slots of ten records; a slot's index is the route number.
//   track:     records from the start of the track area up to the first not in use.
//   log:       records from the start of the log area up to the first not in use.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "flash_memory.h"
#include "memory_map.h"

namespace roamsync::sim {

class Tables {
 public:
  Tables(FlashMemory& flash, std::uint32_t window_base) : flash_(flash), window_(window_base) {}

  std::uint32_t WaypointCount() const;
  std::uint32_t RouteCount() const;
  std::uint32_t TrackCount() const;
  std::uint32_t LogCount() const;
  std::string UserName() const;
  void SetUserName(const std::string& name);

  // The 32-byte device information record.
  std::vector<std::uint8_t> DeviceInfo(std::uint32_t serial, std::uint16_t format_version) const;

  std::uint8_t* WaypointSlot(std::uint32_t index);
  std::uint8_t* RouteSlot(std::uint32_t index);       // ten records
  std::uint8_t* TrackRecord(std::uint32_t index);
  std::uint8_t* LogRecord(std::uint32_t index);
  std::uint8_t* WaypointText(std::uint32_t index);
  std::uint8_t* Settings() { return At(kSettingsOffset, kSettingsSize); }

  // The records of the n-th route in use: its header and its point lists. Empty when none.
  std::vector<std::uint8_t> RouteRecords(std::uint32_t n) const;

  // Appends waypoint records after the used part, giving each its slot number and marking it
  // in use, except a record whose mark is 0x00: it is stored as a deleted slot. Returns the
  // first number, or -1 (storing nothing) when they do not all fit.
  int AppendWaypoints(std::span<const std::uint8_t> records);
  // Stores a route in the first free slot and returns its number, or -1 when the table is full
  // or the records are malformed.
  int StoreRoute(std::span<const std::uint8_t> records);
  void DeleteAllWaypoints();
  void DeleteAllRoutes();
  void DeleteLog();
  void WriteText(std::uint32_t offset, std::uint32_t size, std::string_view text);
  std::string ReadText(std::uint32_t offset, std::uint32_t size) const;

 private:
  std::uint8_t* At(std::uint32_t offset, std::uint32_t length) { return flash_.Direct(window_ + offset, length); }
  const std::uint8_t* At(std::uint32_t offset, std::uint32_t length) const {
    return flash_.Direct(window_ + offset, length);
  }
  std::uint32_t LeadingInUse(std::uint32_t base, std::uint32_t capacity) const;

  FlashMemory& flash_;
  std::uint32_t window_;
};

}  // namespace roamsync::sim
