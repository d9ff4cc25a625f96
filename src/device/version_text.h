#pragma once
// What the firmware version text ("V1.30(B1234),2A") tells about the receiver.
#include <cstdint>
#include <string>

namespace roamsync {

inline constexpr std::uint16_t kLogCapacityNew = 16384;  // firmware 1.30 and later
inline constexpr std::uint16_t kLogCapacityOld = 20480;
inline constexpr std::uint8_t kFirmwareWithNewLog = 130;

struct FirmwareVersion {
  std::uint8_t number = 0;           // 100 + 10 x first digit after "V1." + second digit
  std::int32_t feature_level = 20;   // hexadecimal number after the first comma
  std::uint16_t log_capacity = kLogCapacityOld;
};

// Updates version from a version text. A part the text does not hold keeps its previous
// value: no comma keeps the feature level, no "V1." (or no digit after it) keeps the number.
// The log capacity follows the number.
void ParseVersionText(const std::string& text, FirmwareVersion& version);

}  // namespace roamsync
