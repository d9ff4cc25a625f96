/*
 * Formats numbers, dates and times as printf would, but through std::to_chars and std::to_string,
 * which never consult the locale. Every padder widens a short text and leaves a long one as it is.
 */
#include "navdata/formats/text_format.h"

#include <charconv>

namespace roamsync {

std::string Fixed(long double value, int precision, int width) {
  char buffer[128];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, precision);
  // A conversion that does not fit the buffer gives "nan"; Fixed(22.5, 1, 6) gives "  22.5".
  std::string text = ec == std::errc{} ? std::string(buffer, end) : std::string("nan");
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

std::string PadLeft(long long value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

std::string PadRight(long long value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.append(static_cast<std::size_t>(width) - text.size(), ' ');
  return text;
}

std::string ZeroPad(long long value, int width) {
  const bool negative = value < 0;
  std::string digits = std::to_string(negative ? -value : value);
  // The sign counts toward the width, as with %03d: ZeroPad(-5, 3) gives "-05".
  const int room = width - (negative ? 1 : 0);
  if (static_cast<int>(digits.size()) < room) digits.insert(0, static_cast<std::size_t>(room) - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

std::string Degrees(std::int32_t value, int precision, int width) {
  // Degrees(221234567, 7, 0) gives "22.1234567".
  constexpr long double kDegreesPerUnit = 1e-7L;
  return Fixed(static_cast<long double>(value) * kDegreesPerUnit, precision, width);
}

std::string UsDate(const RecordDateTime& t) {
  // The year is padded but never cut, so 2010 stays whole: 05/17/2010.
  return ZeroPad(t.month, 2) + "/" + ZeroPad(t.day, 2) + "/" + ZeroPad(t.year, 2);
}

std::string ClockText(int hour, int minute, int second) {
  return ZeroPad(hour, 2) + ":" + ZeroPad(minute, 2) + ":" + ZeroPad(second, 2);
}

std::string SerialText(std::uint32_t serial) { return ZeroPad(serial, 8); }

}  // namespace roamsync
