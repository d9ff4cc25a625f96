#pragma once
// printf-style pieces that never depend on the process locale: a window toolkit may switch
// LC_NUMERIC to a language that writes 22,5 and the files must still say 22.5.
#include <string>

namespace roamsync {

// "%<width>.<precision>f": fixed notation, padded with blanks on the left, never cut.
std::string Fixed(long double value, int precision, int width = 0);
// "%<width>d" (blanks on the left) and "%-<width>d" (blanks on the right).
std::string PadLeft(long long value, int width);
std::string PadRight(long long value, int width);
// "%02d" and the like: zeros on the left.
std::string ZeroPad(long long value, int width);

}  // namespace roamsync
