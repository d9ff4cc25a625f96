/*
 * Reads numbers, coordinates and names from text file images without the process locale, through
 * std::from_chars and hand-written scans. Tokenizer hands out lines and fields, LineFields keeps
 * the first of a line's fields, and ParseDecimal and ParseInteger underlie the other readers. A
 * decimal coordinate first gets a rounding digit from WithRoundingDigit, a DM or DMS one is summed
 * by ScanSexagesimal, and both end in TruncateTimes1e7. ReadCoordinate checks a text's shape
 * before handing it to ParseCoordinate.
 */
#include "navdata/formats/text_scan.h"

#include <charconv>
#include <climits>
#include <cstdint>
#include <cmath>
#include <limits>

namespace roamsync {

namespace {
constexpr std::size_t kFractionDigits = 8;  // the most digits of a minute or second fraction read

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  return text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::int32_t TruncateTimes1e7(double degrees) {
  // std::trunc cuts toward zero, so 22.5 gives 225000000. NaN fails the self-comparison and
  // becomes 0. Values outside the int32 range are held at its ends, because casting them directly
  // would be undefined.
  const double scaled = std::trunc(degrees * 10000000.0);
  if (!(scaled == scaled)) return 0;  // not a number
  constexpr double kLow = std::numeric_limits<std::int32_t>::min();
  constexpr double kHigh = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(scaled < kLow ? kLow : scaled > kHigh ? kHigh : scaled);
}

// The text of a decimal number with the digit 5 after its seventh decimal: "22.1234567" gives
// "22.12345675". A number written with fewer decimals is filled out to seven first, so "22.1"
// stays 22.1 and "22" stays 22.
std::string WithRoundingDigit(std::string_view text) {
  // Only a sign, digits, a point and its decimals are kept, and trailing text is dropped. A number
  // without a point gets one, so "22" becomes "22.00000005".
  text = SkipBlanks(text);
  std::size_t end = 0;
  if (end < text.size() && (text[end] == '-' || text[end] == '+')) ++end;
  while (end < text.size() && IsDigit(text[end])) ++end;
  std::string number(text.substr(0, end));
  std::size_t decimals = 0;
  if (end < text.size() && text[end] == '.') {
    number += '.';
    for (++end; end < text.size() && IsDigit(text[end]); ++end, ++decimals) number += text[end];
  } else {
    number += '.';
  }
  // A number with an exponent is read as written: the digit would land in the exponent.
  if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) return std::string(text);
  // With more than seven decimals nothing is padded, and the 5 lands after the last decimal, past
  // the seventh.
  for (; decimals < 7; ++decimals) number += '0';
  return number + '5';
}

// The sign and whole degrees, two-digit groups and a fraction of "%d.%c%c[%c%c]%8s".
double ScanSexagesimal(std::string_view text, bool with_seconds) {
  text = SkipBlanks(text);
  // The sign is the text's own: "-0.3000" is half a degree south, not north.
  const bool negative = !text.empty() && text.front() == '-';
  if (negative || (!text.empty() && text.front() == '+')) text.remove_prefix(1);
  std::size_t digits_end = 0;
  while (digits_end < text.size() && IsDigit(text[digits_end])) ++digits_end;
  // A text with no whole degrees, such as ".5" or an empty field, gives 0.
  const auto degrees = ParseInteger(text.substr(0, digits_end));
  if (!degrees) return 0;
  double value = static_cast<double>(*degrees);
  if (digits_end >= text.size() || text[digits_end] != '.') return negative ? -value : value;
  std::string_view rest = text.substr(digits_end + 1);
  // pair fails only when fewer than two characters are left; the shape of the digits is checked by
  // ReadCoordinate.
  auto pair = [&rest](int* out) {
    if (rest.size() < 2) return false;
    *out = (rest[0] - '0') * 10 + (rest[1] - '0');  // two characters, as %c%c takes them
    rest.remove_prefix(2);
    return true;
  };
  int minutes = 0;
  int seconds = 0;
  double fraction = 0;
  // When the minutes read but the seconds do not, the minutes still count and the fraction stays
  // 0.
  if (pair(&minutes) && (!with_seconds || pair(&seconds))) {
    std::size_t digits = 0;
    long long whole = 0;
    // The fraction ends at a blank or after eight characters; "12345" gives 12345 / 10^5 =
    // 0.12345.
    while (digits < rest.size() && digits < kFractionDigits && rest[digits] != ' ' && rest[digits] != '\t') {
      if (IsDigit(rest[digits])) whole = whole * 10 + (rest[digits] - '0');
      ++digits;
    }
    if (digits > 0) fraction = static_cast<double>(whole) / std::pow(10.0, static_cast<double>(digits));
  }
  // Worked example: "-22.3012345" in DM gives 22 + 30.12345 / 60 = 22.5020575, then the sign makes
  // it -22.5020575.
  value += with_seconds ? (minutes + (seconds + fraction) / 60.0) / 60.0 : (minutes + fraction) / 60.0;
  return negative ? -value : value;
}
}  // namespace

// Each call consumes the piece and the one character that ended it. "a,,b" gives "a", an empty
// piece, then "b". "a,b," gives only "a" and "b", because an empty rest at the end is no piece.
std::optional<std::string_view> Tokenizer::Next() {
  // rest_ is not cut after the last piece, so done_ is what stops that piece from coming back on
  // the next call.
  if (done_) return std::nullopt;
  std::size_t at = 0;
  while (at < rest_.size() && rest_[at] != delimiter_ && !(stop_at_cr_ && rest_[at] == '\r')) ++at;
  const std::string_view piece = rest_.substr(0, at);
  if (at < rest_.size()) {
    rest_.remove_prefix(at + 1);
    return piece;
  }
  done_ = true;
  // The end of the text without a delimiter: a piece unless nothing is left.
  if (piece.empty()) return std::nullopt;
  return piece;
}

LineFields::LineFields(std::string_view line, char delimiter, bool stop_at_cr, std::size_t most) {
  Tokenizer split(line, delimiter, stop_at_cr);
  // most is held to kMost so the loop stays within fields_; fields past it are not read.
  most = most < kMost ? most : kMost;
  while (count_ < most) {
    const auto field = split.Next();
    if (!field) break;
    fields_[count_++] = *field;
  }
}

std::optional<double> ParseDecimal(std::string_view text, std::size_t* used) {
  const char* start = text.data();
  text = SkipBlanks(text);
  // std::from_chars takes a '-' but not a '+', so the plus is dropped first. It also accepts "inf"
  // and "nan", hence the finiteness test below.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // nan and inf are no position, time or height.
  if (end == text.data() || error != std::errc() || !std::isfinite(value)) return std::nullopt;
  // used is measured from the original start, blanks and '+' included: "  +1.5x" gives 1.5 with
  // used 6.
  if (used) *used = static_cast<std::size_t>(end - start);
  return value;
}

int NonBlankLinesLeft(Tokenizer& lines) {
  int left = 0;
  while (const auto line = lines.Next()) left += IsBlank(*line) ? 0 : 1;
  return left;
}

std::string_view TrimBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

bool IsBlank(std::string_view text) {
  return text.find_first_not_of(" \t\r") == std::string_view::npos;
}

std::optional<long long> ParseInteger(std::string_view text) {
  text = SkipBlanks(text);
  // A '+' is dropped for std::from_chars; a number too large for long long gives none rather than
  // a clipped value.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

int ScanIntegers(std::string_view text, char separator, int* values, int count) {
  for (int i = 0; i < count; ++i) {
    text = SkipBlanks(text);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative || (!text.empty() && text.front() == '+')) text.remove_prefix(1);
    // "- 5" stops the scan here, because the sign must touch its digits.
    if (text.empty() || !IsDigit(text.front())) return i;  // one sign, then digits
    unsigned long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Each value must fit in int32: 2147483648 stops the scan, so the lowest value read is
    // -2147483647.
    if (error != std::errc() || value > static_cast<unsigned long long>(INT32_MAX)) return i;
    values[i] = negative ? -static_cast<int>(value) : static_cast<int>(value);
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    if (i + 1 < count) {
      // Only the exact separator lets the scan go on. "08:30" scanned for three values fills two
      // and returns 2, and text after the last value is ignored.
      if (text.empty() || text.front() != separator) return i + 1;
      text.remove_prefix(1);
    }
  }
  return count;
}

std::int32_t ParseCoordinate(std::string_view text, CoordinateForm form) {
  switch (form) {
    // A decimal text that does not parse becomes 0 degrees.
    case CoordinateForm::kD: return TruncateTimes1e7(ParseDecimal(WithRoundingDigit(text)).value_or(0));
    case CoordinateForm::kDM: return TruncateTimes1e7(ScanSexagesimal(text, false));
    case CoordinateForm::kDMS: return TruncateTimes1e7(ScanSexagesimal(text, true));
  }
  // Reached only by a form value outside the three named ones.
  return 0;
}

std::optional<std::int32_t> ReadCoordinate(std::string_view text, CoordinateForm form) {
  if (form == CoordinateForm::kD) {
    // Form D only needs a number at the start, since ParseDecimal ignores what follows it.
    if (!ParseDecimal(text)) return std::nullopt;
  } else {
    // Whole degrees, a point, two digits of minutes (below 60), for DMS two of seconds (below
    // 60), then the fraction's digits.
    std::string_view rest = SkipBlanks(text);
    if (!rest.empty() && (rest.front() == '-' || rest.front() == '+')) rest.remove_prefix(1);
    std::size_t digits = 0;
    while (digits < rest.size() && IsDigit(rest[digits])) ++digits;
    // Whole degrees take one to three digits, so 180 passes and 1800 does not. Degrees alone, such
    // as "22", are accepted.
    if (digits == 0 || digits > 3) return std::nullopt;
    rest.remove_prefix(digits);
    if (!rest.empty()) {
      if (rest.front() != '.') return std::nullopt;
      rest.remove_prefix(1);
      const std::size_t groups = form == CoordinateForm::kDMS ? 2 : 1;
      for (std::size_t g = 0; g < groups; ++g) {
        // Each group must be two digits below 60: "22.60" in DM is refused and "22.59" passes.
        if (rest.size() < 2 || !IsDigit(rest[0]) || !IsDigit(rest[1]) || (rest[0] - '0') * 10 + (rest[1] - '0') >= 60) {
          return std::nullopt;
        }
        rest.remove_prefix(2);
      }
      for (const char c : rest) {
        // After the groups only digits and blanks may follow, so a trailing letter refuses the
        // text.
        if (!IsDigit(c) && c != ' ' && c != '\t') return std::nullopt;
      }
    }
  }
  const std::int32_t value = ParseCoordinate(text, form);
  return value;
}

// Unlike ParseCoordinate with form D, no rounding digit is added here.
std::int32_t DegreesTimes1e7(std::string_view text) { return TruncateTimes1e7(ParseDecimal(text).value_or(0)); }
std::int32_t DegreesTimes1e7(double degrees) { return TruncateTimes1e7(degrees); }

std::string CleanWaypointName(std::string_view name) {
  std::string clean(name);
  for (char& c : clean) {
    // Bytes above 0x7F fail every range test whether char is signed or not, so they become spaces
    // too; the length never changes.
    const bool kept = c == ' ' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || IsDigit(c);
    if (!kept) c = ' ';
  }
  return clean;
}

std::string StripLeading(std::string_view text, char c) {
  while (!text.empty() && text.front() == c) text.remove_prefix(1);
  return std::string(text);
}

std::string EncodeDeviceName(std::string_view name, int* changed) {
  int count = 0;
  std::string encoded(name);
  for (char& c : encoded) {
    if ((c >= 'A' && c <= 'Z') || IsDigit(c) || c == ' ') continue;
    // Worked example: "Home-1" becomes "HOME 1" with changed 4, for o, m and e raised and the
    // hyphen blanked.
    c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : ' ';
    ++count;
  }
  // An empty name leaves changed at 0 even though the text becomes NULL.
  if (encoded.empty()) encoded = "NULL";
  if (changed) *changed = count % 256;
  return encoded;
}

}  // namespace roamsync
