#include "device/version_text.h"

#include <cctype>
#include <cstdlib>

namespace roamsync {

namespace {
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }
}  // namespace

void ParseVersionText(const std::string& text, FirmwareVersion& version) {
  if (const auto comma = text.find(','); comma != std::string::npos) {
    // strtol takes the longest hexadecimal prefix, as the receiver's own tools do.
    version.feature_level = static_cast<std::int32_t>(std::strtol(text.c_str() + comma + 1, nullptr, 16));
  }
  if (const auto at = text.find("V1."); at != std::string::npos) {
    const std::size_t first = at + 3;
    // A character after "V1." that is not a digit would give a meaningless number: keep the
    // previous one.
    if (first < text.size() && IsDigit(text[first])) {
      int number = 100 + 10 * (text[first] - '0');
      if (first + 1 < text.size() && IsDigit(text[first + 1])) number += text[first + 1] - '0';
      version.number = static_cast<std::uint8_t>(number);
    }
  }
  version.log_capacity = version.number >= kFirmwareWithNewLog ? kLogCapacityNew : kLogCapacityOld;
}

}  // namespace roamsync
