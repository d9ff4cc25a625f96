#pragma once
// The port definition string: "115200,N,8,1" = speed, parity, data bits, stop bits.
#include <cstdint>
#include <optional>
#include <string_view>

namespace roamsync {

enum class Parity : std::uint8_t { kNone, kEven, kOdd };

struct PortSettings {
  std::uint32_t baud = 115200;
  Parity parity = Parity::kNone;
  std::uint8_t data_bits = 8;
  std::uint8_t stop_bits = 1;
  friend bool operator==(const PortSettings&, const PortSettings&) = default;
};

// The definition every receiver session uses.
inline constexpr std::string_view kReceiverPortDefinition = "115200,N,8,1";

// Parses "speed,parity,data,stop". Parity is N, E or O (either case); data bits 5..8; stop bits
// 1 or 2; the speed must be one the serial driver can set. Anything else (missing or extra
// fields, blanks, unknown letters) gives no value: a bad definition is never half applied.
std::optional<PortSettings> ParsePortDefinition(std::string_view definition);

// True when the platform's serial driver can be set to this speed.
bool IsSupportedBaudRate(std::uint32_t baud);

}  // namespace roamsync
