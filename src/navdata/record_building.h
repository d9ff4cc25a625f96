#pragma once
// Building the receiver's 32-byte records from what a file says (the layouts of records.h),
// and what a reader hands over.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_info.h"
#include "device/local_time.h"
#include "navdata/records.h"

namespace roamsync {

// What one file may give: a receiver's waypoints, or its track; routes share the track buffer.
inline constexpr std::size_t kWaypointReadLimit = kWaypointCapacity;
inline constexpr std::size_t kTrackReadLimit = kTrackCapacity;
inline constexpr std::size_t kRouteReadLimit = kTrackCapacity / kRecordsPerRoute;
inline constexpr std::size_t kRoutePointLimit = 125;    // points of one route: nine point lists
inline constexpr std::size_t kRouteNameLimit = 12;
inline constexpr std::size_t kWaypointNameLimit = 6;
inline constexpr std::uint16_t kWaypointType = 0x4000;
inline constexpr std::uint16_t kScrambledWaypointType = 0x4800;
inline constexpr std::uint8_t kWaypointMark = 0x5A;

// What a reader made of a file.
struct ReadRecords {
  std::vector<std::uint8_t> records;  // 32-byte records (a route: ten), as the receiver stores them
  std::size_t found = 0;              // what the file holds; above what was stored when it holds more
  int skipped_lines = 0;              // lines that gave nothing: no comma, a bad number, beyond the capacity
  bool rejected = false;              // a line the format cannot have: nothing of the file may be used
  std::vector<std::string> names_as_written;  // per stored waypoint of a text file: its name as the file has it
  std::size_t stored(std::size_t record_count = 1) const { return records.size() / (kRecordSize * record_count); }
};

class RecordBuilder {
 public:
  RecordBuilder() { bytes_.fill(0); }
  void Type(std::uint16_t type);
  void Marks() {  // record mark and in-use mark of a waypoint or track point
    bytes_[30] = kWaypointMark;
    bytes_[31] = kRecordInUse;
  }
  // Up to six characters, zero-terminated.
  void Name(std::string_view name);
  void Latitude(std::int32_t value);
  void Longitude(std::int32_t value);
  std::int32_t longitude() const;
  // Signed feet, held within the 16-bit range.
  void Altitude(long long feet);
  // The year byte is year - 2000, held within 2000-2255.
  void DateTime(int year, int month, int day, int hour, int minute, int second);
  void DateTime(const LocalTime& t) { DateTime(t.year, t.month, t.day, t.hour, t.minute, t.second); }
  void YearByte(std::uint8_t year_byte) { bytes_[22] = year_byte; }
  void Byte(std::size_t at, std::uint8_t value) { bytes_[at] = value; }
  void Projection(std::int32_t easting, std::int32_t northing);
  // The name as the file wrote it, before the receiver's encoding: kept beside the records.
  void NameAsWritten(std::string_view text) { written_name_ = text; }
  void AppendTo(std::vector<std::uint8_t>& out) const { out.insert(out.end(), bytes_.begin(), bytes_.end()); }
  void AppendTo(ReadRecords& out) const {
    AppendTo(out.records);
    out.names_as_written.push_back(written_name_);
  }
  const std::array<std::uint8_t, kRecordSize>& bytes() const { return bytes_; }

 private:
  std::array<std::uint8_t, kRecordSize> bytes_;
  std::string written_name_;
};

// The ten records of one route for upload: all 0xFF, then the header (type 0x2000, route number
// 0xFF, the name of up to twelve characters zero-terminated, mark 0x7B) and the point lists
// (type 0x2010, fourteen waypoint numbers each, the list after the last number ended by 0xFFFF,
// marked 0x7D on the list holding it and 0x7C before). At most 125 numbers are taken.
std::array<std::uint8_t, kRecordsPerRoute * kRecordSize> PackRoute(std::string_view name,
                                                                   std::span<const std::uint16_t> indices);

}  // namespace roamsync
