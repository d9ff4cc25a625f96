/*
 * Turns a port definition string into PortSettings. The string is split on commas into exactly
 * four fields, and then the speed, parity letter, data bits and stop bits are checked in that
 * order. The first failure returns no value, so a partly filled PortSettings is never handed out.
 */
#include "link/port_settings.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace roamsync {

namespace {
// These are the only speeds accepted. IsSupportedBaudRate searches them one by one.
constexpr std::array<std::uint32_t, 18> kBaudRates = {50,    75,    110,   134,    150,    200,
                                                      300,   600,   1200,  1800,   2400,   4800,
                                                      9600,  19200, 38400, 57600,  115200, 230400};

std::optional<std::uint32_t> ParseUnsigned(std::string_view text) {
  std::uint32_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  // from_chars rejects a leading sign or blank and flags values too large for 32 bits, and ptr !=
  // end rejects trailing text, so "115200 " fails.
  if (text.empty() || ec != std::errc{} || ptr != end) return std::nullopt;
  return value;
}
}  // namespace

bool IsSupportedBaudRate(std::uint32_t baud) {
  return std::find(kBaudRates.begin(), kBaudRates.end(), baud) != kBaudRates.end();
}

std::optional<PortSettings> ParsePortDefinition(std::string_view definition) {
  std::array<std::string_view, 4> fields;
  std::size_t count = 0;
  while (true) {
    const auto comma = definition.find(',');
    // This is checked before storing, so a fifth field returns no value instead of writing past
    // the array.
    if (count == fields.size()) return std::nullopt;  // more than four fields
    // When no comma is left, npos takes the rest. Empty fields such as the second in "115200,,8,1"
    // are stored and rejected further on.
    fields[count++] = definition.substr(0, comma);
    if (comma == std::string_view::npos) break;
    definition.remove_prefix(comma + 1);
  }
  if (count != fields.size()) return std::nullopt;

  PortSettings settings;
  const auto baud = ParseUnsigned(fields[0]);
  if (!baud || !IsSupportedBaudRate(*baud)) return std::nullopt;
  settings.baud = *baud;

  // Parity must be exactly one character: "NO" and "" both fail.
  if (fields[1].size() != 1) return std::nullopt;
  switch (fields[1][0]) {
    case 'N': case 'n': settings.parity = Parity::kNone; break;
    case 'E': case 'e': settings.parity = Parity::kEven; break;
    case 'O': case 'o': settings.parity = Parity::kOdd; break;
    default: return std::nullopt;
  }

  const auto data_bits = ParseUnsigned(fields[2]);
  if (!data_bits || *data_bits < 5 || *data_bits > 8) return std::nullopt;
  settings.data_bits = static_cast<std::uint8_t>(*data_bits);

  const auto stop_bits = ParseUnsigned(fields[3]);
  if (!stop_bits || (*stop_bits != 1 && *stop_bits != 2)) return std::nullopt;
  settings.stop_bits = static_cast<std::uint8_t>(*stop_bits);
  return settings;
}

}  // namespace roamsync
