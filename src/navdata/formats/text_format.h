#pragma once
// printf-style pieces that never depend on the process locale: a window toolkit may switch
// LC_NUMERIC to a language that writes 22,5 and the files must still say 22.5.
#include <cstdint>
#include <string>

#include "navdata/records.h"

namespace roamsync {

// "%<width>.<precision>f": fixed notation, padded with blanks on the left, never cut.
std::string Fixed(long double value, int precision, int width = 0);
// "%<width>d" (blanks on the left) and "%-<width>d" (blanks on the right).
std::string PadLeft(long long value, int width);
std::string PadRight(long long value, int width);
// "%02d" and the like: zeros on the left.
std::string ZeroPad(long long value, int width);

// A record coordinate (degrees x 10 000 000) in degrees, "%<width>.<precision>f".
std::string Degrees(std::int32_t value, int precision, int width);
// "%02d/%02d/%02d" of month, day, full year, as the US writes dates.
std::string UsDate(const RecordDateTime& t);
// "%02d:%02d:%02d".
std::string ClockText(int hour, int minute, int second);
// "%08d" of a serial number.
std::string SerialText(std::uint32_t serial);

}  // namespace roamsync
