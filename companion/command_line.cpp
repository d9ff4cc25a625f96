/*
 * Turns the arguments after the program name into one Invocation, a HelpRequest or a refusal
 * carried as a ToolResult. ParseCommandLine decides by the first argument alone: help and a bare
 * -V are answered directly, anything starting with -F goes to ParseConversion and -C goes to
 * ParsePortForm. Each of these looks its form up in a constant table, checks the argument count
 * and then the values in a fixed order, and fills only the Invocation fields its form uses.
 * Arguments are matched by exact text and position, so a later argument is never read as an
 * option.
 */
#include "command_line.h"

#include <array>
#include <cstdint>
#include <optional>

#include "link/port_map.h"

namespace roamsync::rsx {

namespace {

// What the last argument of a form is.
enum class Last : std::uint8_t { kNothing, kFile, kUserName, kNull };

// One row of kPortForms. ParsePortForm matches option and sub exactly and then requires exactly
// `arguments` arguments. For example, the -R SBPH row counts -C, n, -R, SBPH and FILE, which makes
// 5.
struct SubForm {
  std::string_view option;  // -L, -V, -R, -W, -D after -C n
  std::string_view sub;     // the word after it; empty when the form has none
  std::size_t arguments;    // arguments of the whole form, -C and n included
  // What the final argument must be: kFile and kUserName copy it into the Invocation, kNull
  // requires the literal NULL, and kNothing means the form ends without one.
  Last last;
  Operation operation;
};

// The forms that talk to a receiver, after "-C n".
constexpr std::array<SubForm, 11> kPortForms = {{
    {"-L", "", 4, Last::kFile, Operation::kReadLogBody},
    {"-V", "", 3, Last::kNothing, Operation::kReceiverVersion},
    {"-R", "SBPH", 5, Last::kFile, Operation::kReadLogHeader},
    {"-R", "U", 5, Last::kNull, Operation::kReadUserName},
    {"-R", "SPDB", 5, Last::kFile, Operation::kReadMaxSpeeds},
    {"-R", "SPDT", 5, Last::kFile, Operation::kReadAverageSpeeds},
    {"-R", "S", 5, Last::kFile, Operation::kReadSettings},
    {"-W", "U", 5, Last::kUserName, Operation::kWriteUserName},
    {"-W", "S", 5, Last::kFile, Operation::kWriteSettings},
    {"-D", "SPDMAX", 4, Last::kNothing, Operation::kClearMaxSpeeds},
    {"-D", "SPDMAXAVG", 4, Last::kNothing, Operation::kClearAverageSpeeds},
}};

struct ConversionForm {
  std::string_view kind;
  Operation operation;
};
// The kind in args[1] is compared exactly, so lowercase "sbp" or "SBPX" is refused as no input
// kind.
constexpr std::array<ConversionForm, 4> kConversionForms = {{
    {"SBP", Operation::kConvertLog},
    {"SBN", Operation::kConvertCardLog},
    {"W", Operation::kConvertWaypoints},
    {"T", Operation::kConvertTrack},
}};

ToolResult Invalid(const std::string& why) {
  return ToolResult::Failure(kInvalidCommand, why);
}

// For example, WrongCount("-V", 1, 2) gives "-V takes 1 arguments, 2 given", which is carried with
// the exit code kArgumentCount.
ToolResult WrongCount(std::string_view form, std::size_t wanted, std::size_t given) {
  return ToolResult::Failure(kArgumentCount, std::string(form) + " takes " + std::to_string(wanted) + " arguments, " +
                                                 std::to_string(given) + " given");
}

// n of "-C n": a decimal number from 1 to 255, as the application writes it.
std::optional<int> PortNumber(std::string_view text) {
  // More than three characters are refused before any digit is summed, so number stays at most 999
  // and cannot overflow. Leading zeros are allowed, so "007" gives 7.
  if (text.empty() || text.size() > 3) return std::nullopt;
  int number = 0;
  for (const char c : text) {
    // Only ASCII digits count: a sign, a space or "COM3" is refused.
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  // The range check comes after the digits are summed. For example, "0" and "256" are refused, and
  // "12" gives 1 * 10 + 2 = 12.
  if (number < 1 || number > kHighestPortNumber) return std::nullopt;
  return number;
}

// Each letter only sets its flag, so order and repeats do not matter ("GNG" equals "NG"). Any
// other character refuses the whole set.
std::optional<OutputLetters> Letters(std::string_view text) {
  OutputLetters letters;
  // A bare "-F" leaves nothing after the two option characters and is refused here.
  if (text.empty()) return std::nullopt;
  for (const char c : text) {
    switch (c) {
      case 'N': letters.nmea = true; break;
      case 'G': letters.gpx = true; break;
      case 'K': letters.kml = true; break;
      case 'P': letters.plt = true; break;
      case 'W': letters.wpt = true; break;
      default: return std::nullopt;
    }
  }
  return letters;
}

// The checks run in order: letters first, then at least a kind, then the kind itself, then exactly
// four arguments. A bad kind is therefore reported before a wrong count. For example, "-FNP SBP
// in.sbp out" gives kConvertLog with nmea and plt set, file "in.sbp" and stem "out".
CommandLine ParseConversion(std::span<const std::string> args) {
  const auto letters = Letters(std::string_view(args[0]).substr(2));
  if (!letters) {
    return Invalid("\"" + args[0] + "\": -F takes one or more of the output letters N G K P W");
  }
  if (args.size() < 2) return WrongCount("-F<letters> KIND IN STEM", 4, args.size());
  const ConversionForm* form = nullptr;
  for (const auto& f : kConversionForms) {
    // The loop does not break, but the kinds are distinct, so at most one row matches.
    if (args[1] == f.kind) form = &f;
  }
  if (!form) return Invalid("\"" + args[1] + "\" is no input kind: SBP, SBN, W or T");
  if (args.size() != 4) return WrongCount("-F<letters> " + args[1] + " IN STEM", 4, args.size());
  Invocation invocation;
  invocation.operation = form->operation;
  invocation.letters = *letters;
  invocation.file = args[2];
  invocation.stem = args[3];
  return invocation;
}

// args[0] is "-C" and args[1] is n. The operation in args[2] and its word in args[3] pick the row
// before the count is checked, so the count message can name the exact form.
CommandLine ParsePortForm(std::span<const std::string> args) {
  if (args.size() < 3) return WrongCount("-C n and an operation", 3, args.size());
  const std::string& option = args[2];
  const SubForm* form = nullptr;
  bool option_known = false;
  for (const auto& f : kPortForms) {
    if (option != f.option) continue;
    option_known = true;
    // Rows without a sub (-L, -V) match on the option alone. Rows with a sub match only when
    // args[3] exists and equals it exactly, so "S" never matches "SBPH".
    if (f.sub.empty() || (args.size() > 3 && args[3] == f.sub)) form = &f;
  }
  if (!option_known) return Invalid("\"" + option + "\" is no operation: -L, -R, -W, -D or -V");
  if (!form) {
    // -R, -W and -D need the word that says what to read, write or clear.
    if (args.size() < 4) return WrongCount("-C n " + option + " WHAT", 4, args.size());
    return Invalid("\"" + option + " " + args[3] + "\" is no operation");
  }
  // For example, "-C n -R SBPH", or "-C n -L" for a form without a word.
  const std::string name = "-C n " + option + (form->sub.empty() ? "" : " " + std::string(form->sub));
  if (args.size() != form->arguments) return WrongCount(name, form->arguments, args.size());
  // NULL must be uppercase and exact. Without this check any text would be accepted and then
  // ignored.
  if (form->last == Last::kNull && args.back() != "NULL") {
    return Invalid("-R U is followed by NULL, not \"" + args.back() + "\"");
  }
  // The port is checked only after the form and the count, so "-C x -V extra" reports the count
  // and not the port.
  const auto port = PortNumber(args[1]);
  if (!port) return ToolResult::Failure(kPortUnknown, "\"" + args[1] + "\" is no COM port number (1..255)");

  Invocation invocation;
  invocation.operation = form->operation;
  invocation.port = *port;
  if (form->last == Last::kFile) invocation.file = args.back();
  if (form->last == Last::kUserName) invocation.user_name = args.back();
  return invocation;
}

}  // namespace

// args must not include the program name. An empty vector asks for help but carries
// kArgumentCount, which main returns as the exit code.
CommandLine ParseCommandLine(std::span<const std::string> args) {
  if (args.empty()) return HelpRequest{kArgumentCount};
  const std::string& first = args[0];
  if (first == "--help" || first == "-h") return HelpRequest{kSuccess};
  if (first == "-V") {
    if (args.size() != 1) return WrongCount("-V", 1, args.size());
    // A default Invocation already has operation kToolVersion, so nothing else needs setting.
    return Invocation{};
  }
  // rfind at position 0 is a prefix test: "-F", "-FN" and "-FXYZ" all go to ParseConversion, which
  // judges the letters.
  if (first.rfind("-F", 0) == 0) return ParseConversion(args);
  if (first == "-C") return ParsePortForm(args);
  return Invalid("\"" + first + "\" is no operation: -C, -F or -V");
}

// The view refers to a string literal, so it stays valid for the whole run.
std::string_view HelpText() {
  return R"(rsx - RoamSync companion tool: logger, settings, user name, speed histories, conversions.

Usage (n is the COM port number, looked up in the port map like the application does;
every FILE, IN, STEM and NAME is one argument, whatever it holds):
   1  rsx -C n -L FILE              logger body (all log records) into FILE (.sb1)
   2  rsx -C n -R SBPH FILE         logger header into FILE (.sbp)
   3  rsx -C n -R U NULL            print the user name between double quotes
   4  rsx -C n -V                   the receiver's firmware, then the tool's version
   5  rsx -C n -R SPDB FILE         maximum-speed history text into FILE (_trp.spd)
   6  rsx -C n -R SPDT FILE         maximum-average-speed history text into FILE
   7  rsx -C n -W U NAME            write the user name (up to 13 of A-Z a-z 0-9 space)
   8  rsx -C n -R S FILE            settings block into FILE (.set)
   9  rsx -C n -W S FILE            settings block from FILE (.set) to the receiver
  10  rsx -F<letters> SBP IN STEM   convert a logger file (.sbp)
  11  rsx -F<letters> SBN IN STEM   convert a card log (.sbn: bare 32-byte records)
  12  rsx -F<letters> W IN STEM     convert a waypoint image (_WPT.bin)
  13  rsx -F<letters> T IN STEM     convert a track image (_TRK.bin)
  14  rsx -C n -D SPDMAX            clear the maximum-speed history
  15  rsx -C n -D SPDMAXAVG         clear the maximum-average-speed history
  16  rsx -V                        the tool's version on the second line
      rsx --help                    this text

<letters>: any of N (STEM.nmea) G (STEM.gpx) K (STEM.kml) P (STEM.plt) W (STEM.wpt); a
waypoint image makes .wpt/.gpx/.kml, a log or a track .plt/.nmea/.gpx/.kml. GPX and KML
are made by gpsbabel.

Exit codes: 0 success, 1 port, 2 file, 3 invalid command, 4 number of arguments,
128 session failed, 129 port cannot be opened, 130 cannot create file, 133 no log count,
134 no receiver, 136 reply too long, 138 file length, 148 name, 150 format, 151 gpsbabel.
)";
}

}  // namespace roamsync::rsx
