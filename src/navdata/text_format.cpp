/*
 * Formats numbers with std::to_chars and std::to_string, neither of which consults the locale,
 * then pads the text to a minimum width. Text longer than the width is returned whole.
 */
#include "navdata/text_format.h"

#include <charconv>

namespace roamsync {

std::string Fixed(long double value, int precision, int width) {
  char buffer[128];
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, precision);
  // A conversion error, such as a value needing more than the 128 characters of the buffer, gives
  // the text nan instead.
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
  // The minus sign takes one place of the width, so -5 at width 3 gives -05.
  const int room = width - (negative ? 1 : 0);
  if (static_cast<int>(digits.size()) < room) digits.insert(0, static_cast<std::size_t>(room) - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

}  // namespace roamsync
