#pragma once
// The pieces every file reader shares: walking a file image by lines and a line by fields,
// reading numbers without the process locale, coordinates in their three written forms, and
// the receiver's names.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace roamsync {

// Splits a text at a delimiter, one piece per call, each call going on from where the last
// stopped. Unlike a scan that needs a delimiter after every piece, the rest of the text after
// the last delimiter is a piece too (a last line without a line feed, a last field without a
// comma): files written by other programs often end that way, and the piece is data.
class Tokenizer {
 public:
  // delimiter ends a piece; with stop_at_cr a carriage return ends it as well.
  Tokenizer(std::string_view text, char delimiter, bool stop_at_cr = false)
      : rest_(text), delimiter_(delimiter), stop_at_cr_(stop_at_cr) {}
  // The next piece without its delimiter; none once the text is used up.
  std::optional<std::string_view> Next();

 private:
  std::string_view rest_;
  char delimiter_;
  bool stop_at_cr_;
  bool done_ = false;
};

// The lines a tokenizer still holds that are not blank (what a reader that stopped early says it
// left); uses them up.
int NonBlankLinesLeft(Tokenizer& lines);

// Lines end in a line feed; a carriage return before it stays part of the line.
inline Tokenizer NextLine(std::string_view text) { return Tokenizer(text, '\n'); }
// Fields of a line, split at the delimiter or a carriage return.
inline Tokenizer NextFieldCr(std::string_view line, char delimiter) { return Tokenizer(line, delimiter, true); }

// The first fields of a line, held without allocating: a reader looks at fields by position.
class LineFields {
 public:
  static constexpr std::size_t kMost = 20;
  LineFields(std::string_view line, char delimiter, bool stop_at_cr = false, std::size_t most = kMost);
  // Field number n, counted from 1; empty when the line has fewer.
  std::string_view operator[](std::size_t n) const { return n >= 1 && n <= count_ ? fields_[n - 1] : std::string_view(); }
  std::size_t size() const { return count_; }

 private:
  std::array<std::string_view, kMost> fields_{};
  std::size_t count_ = 0;
};

// A decimal number as strtod reads one, in the "C" locale: leading blanks, a sign, digits with
// a point, an exponent; what follows is ignored. none when no digit starts it.
// used receives how many characters of text the number took, blanks before it included.
std::optional<double> ParseDecimal(std::string_view text, std::size_t* used = nullptr);
// Whether the text is empty or blank; such a line is no data and is passed over without a word.
bool IsBlank(std::string_view text);
// The text without the blanks (spaces, tabs, CR) around it.
std::string_view TrimBlanks(std::string_view text);
// A whole number as atoi reads one (leading blanks, a sign, digits); none when there is none.
std::optional<long long> ParseInteger(std::string_view text);
// Reads whole numbers separated by exactly the given characters ("/" for 05/17/2010, ":" for
// 08:30:00) into values, as a scanf of "%d/%d/%d" would: it stops at the first that does not
// convert and returns how many did; the values after it keep what they held.
int ScanIntegers(std::string_view text, char separator, int* values, int count);

// The three ways a coordinate is written: decimal degrees, degrees and minutes ("-22.3012345"
// is 22 degrees 30.12345 minutes south), degrees minutes and seconds.
enum class CoordinateForm : std::uint8_t { kD = 0, kDM = 1, kDMS = 2 };
// Degrees x 10 000 000, truncated toward zero. Form D rounds a value written with seven
// decimals half up at the seventh (its eighth digit is taken as 5); a value outside the 32-bit
// range is held at its end. A DM or DMS value between -1 and 0 degrees keeps its sign.
std::int32_t ParseCoordinate(std::string_view text, CoordinateForm form);
// ParseCoordinate of a text that is a coordinate of the form: none when it is not (no digits,
// minutes or seconds of 60 or more, or other characters where digits belong).
std::optional<std::int32_t> ReadCoordinate(std::string_view text, CoordinateForm form);
// Whether a position can be on the earth: latitude within +-90, longitude within +-180 degrees
// (x 10 000 000). A reader does not send a point that is not.
inline bool OnEarth(std::int32_t latitude, std::int32_t longitude) {
  return latitude >= -900000000 && latitude <= 900000000 && longitude >= -1800000000 && longitude <= 1800000000;
}

// Plain decimal degrees x 10 000 000, truncated toward zero (22.1234567 gives 221234566: its
// nearest double lies just below), held within the 32-bit range; 0 when it does not convert.
std::int32_t DegreesTimes1e7(std::string_view text);
std::int32_t DegreesTimes1e7(double degrees);

// Every character that is not a space, A-Z, a-z or 0-9 becomes a space.
std::string CleanWaypointName(std::string_view name);
// Drops the leading characters equal to c.
std::string StripLeading(std::string_view text, char c);
// The name as the receiver stores it: A-Z and 0-9 stay, a-z are raised, everything else
// becomes a space; an empty name becomes "NULL". changed receives how many characters changed.
std::string EncodeDeviceName(std::string_view name, int* changed = nullptr);

}  // namespace roamsync
