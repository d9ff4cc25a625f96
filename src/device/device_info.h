#pragma once
// The 32-byte device information record, little-endian:
//   0 waypoint count (2)   2 route count (1)   3 track flag (1)   4 track memory address (4)
//   8 serial number (4)   12 track point count (2)   14 format version (2)
//  16 user name (14, zero-terminated)   30 log record count (2)
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace roamsync {

inline constexpr std::size_t kDeviceInfoSize = 32;
inline constexpr std::uint16_t kFormatWithLogCount = 20;  // from here the log count is valid
inline constexpr std::uint16_t kFormatWithUserName = 18;  // below this the user name is not
inline constexpr int kWaypointCapacity = 1000;
inline constexpr int kRouteCapacity = 20;
inline constexpr int kTrackCapacity = 8192;

struct DeviceInfo {
  std::array<std::uint8_t, kDeviceInfoSize> bytes{};

  std::uint16_t waypoint_count() const;
  std::uint8_t route_count() const { return bytes[2]; }
  std::uint8_t track_flag() const { return bytes[3]; }
  std::uint32_t track_address() const;
  std::uint32_t serial_number() const;
  std::uint16_t track_point_count() const;
  std::uint16_t format_version() const;
  std::string user_name() const;
  std::uint16_t log_record_count() const;

  void set_user_name(const std::string& name);
  void set_log_record_count(std::uint16_t count);
};

// A user name the receiver can hold: at most 13 characters, each a letter, a digit or a space.
bool IsValidUserName(std::string_view name);

// "%08ld" of the serial number.
std::string FormatSerialNumber(std::uint32_t serial);

}  // namespace roamsync
