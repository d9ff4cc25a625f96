#pragma once
// The sixteen command lines rsx takes, read from the argument vector. Every argument is taken
// as it stands: a file name holding blanks, quotes, "$(...)", ";" or starting with "-" is
// still one file name, because the position says what an argument is, never its look.
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tool_result.h"

namespace roamsync::rsx {

// The operations by the numbers the application gives them.
enum class Operation : int {
  kReadLogBody = 1,          // -C n -L FILE
  kReadLogHeader = 2,        // -C n -R SBPH FILE
  kReadUserName = 3,         // -C n -R U NULL
  kReceiverVersion = 4,      // -C n -V
  kReadMaxSpeeds = 5,        // -C n -R SPDB FILE
  kReadAverageSpeeds = 6,    // -C n -R SPDT FILE
  kWriteUserName = 7,        // -C n -W U NAME
  kReadSettings = 8,         // -C n -R S FILE
  kWriteSettings = 9,        // -C n -W S FILE
  kConvertLog = 10,          // -F<letters> SBP IN STEM
  kConvertCardLog = 11,      // -F<letters> SBN IN STEM
  kConvertWaypoints = 12,    // -F<letters> W IN STEM
  kConvertTrack = 13,        // -F<letters> T IN STEM
  kClearMaxSpeeds = 14,      // -C n -D SPDMAX
  kClearAverageSpeeds = 15,  // -C n -D SPDMAXAVG
  kToolVersion = 16,         // -V
};

// The outputs a conversion may write, one letter each: N .nmea, G .gpx, K .kml, P .plt, W .wpt.
struct OutputLetters {
  bool nmea = false;
  bool gpx = false;
  bool kml = false;
  bool plt = false;
  bool wpt = false;
};

struct Invocation {
  Operation operation = Operation::kToolVersion;
  int port = 0;           // n of -C n
  std::string file;       // FILE of the receiver operations, IN of a conversion
  std::string user_name;  // NAME of -W U
  std::string stem;       // STEM of a conversion
  OutputLetters letters;
};

// --help, or no arguments at all (which also ends with kArgumentCount).
struct HelpRequest {
  int code = kSuccess;
};

// What the arguments ask for, or why they ask for nothing rsx does.
using CommandLine = std::variant<Invocation, HelpRequest, ToolResult>;

// args are the arguments after the program name.
CommandLine ParseCommandLine(std::span<const std::string> args);

// The text --help prints: the sixteen forms and the exit codes.
std::string_view HelpText();

inline constexpr std::string_view kToolVersionText = "1.0.0";
inline constexpr std::string_view kToolTitle = "rsx - RoamSync companion tool";

}  // namespace roamsync::rsx
