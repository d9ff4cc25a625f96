/*
 * Reads and writes the fields of the device information record at fixed offsets of its 32-byte
 * array, formats its serial number and checks user names. The getters decode numbers with LoadU16
 * or LoadU32, and the user name is read and written in place within its 14-byte field.
 */
#include "device/device_info.h"

#include <algorithm>
#include <cstdio>

#include "link/frame.h"

namespace roamsync {

namespace {
constexpr std::size_t kUserNameOffset = 16;
constexpr std::size_t kUserNameSize = 14;
}  // namespace

std::uint16_t DeviceInfo::waypoint_count() const { return LoadU16(bytes.data()); }
std::uint32_t DeviceInfo::track_address() const { return LoadU32(bytes.data() + 4); }
std::uint32_t DeviceInfo::serial_number() const { return LoadU32(bytes.data() + 8); }
std::uint16_t DeviceInfo::track_point_count() const { return LoadU16(bytes.data() + 12); }
std::uint16_t DeviceInfo::format_version() const { return LoadU16(bytes.data() + 14); }
std::uint16_t DeviceInfo::log_record_count() const { return LoadU16(bytes.data() + 30); }

std::string DeviceInfo::user_name() const {
  // Zero-terminated within its 14 bytes; a name filling them all ends at the field's end.
  const auto* first = bytes.data() + kUserNameOffset;
  // With no zero in the field, all 14 bytes form the name.
  const auto* last = std::find(first, first + kUserNameSize, 0);
  return std::string(first, last);
}

void DeviceInfo::set_user_name(const std::string& name) {
  std::fill_n(bytes.begin() + kUserNameOffset, kUserNameSize, 0);
  // After clearing, at most 13 bytes are copied, so a zero always ends the field: "Bob" leaves 11
  // zero bytes and a 20-character name keeps its first 13.
  std::copy_n(name.begin(), std::min(name.size(), kUserNameSize - 1), bytes.begin() + kUserNameOffset);
}

void DeviceInfo::set_log_record_count(std::uint16_t count) { StoreU16(bytes.data() + 30, count); }

std::string FormatSerialNumber(std::uint32_t serial) {
  char text[16];
  // Zero-padded to eight digits, 1234 giving "00001234"; a larger serial prints all its digits, at
  // most ten.
  std::snprintf(text, sizeof(text), "%08ld", static_cast<long>(serial));
  return text;
}

bool IsValidUserName(std::string_view name) {
  // The 13 matches what set_user_name keeps; only ASCII letters, digits and spaces pass, where
  // FormatDeviceTag also keeps '-' and '_'.
  if (name.size() > 13) return false;
  for (const char c : name) {
    const bool kept = c == ' ' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!kept) return false;
  }
  return true;
}

}  // namespace roamsync
