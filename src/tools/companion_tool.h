#pragma once
// The companion tool's sixteen operations: each one's command line (an argument vector for the
// tool, and the text the log shows), its time limit, the output-folder rule for its file
// arguments, and what is read back from the tool's output.
#include <cstdint>
#include <string>
#include <vector>

#include "device/device_session.h"
#include "navdata/download.h"
#include "tools/tool_runner.h"
#include "ui/ui.h"

namespace roamsync {

enum class ToolOp : int {
  kReadLogBody = 1, kReadLogHeader, kReadUserName, kPortVersion, kReadMaxSpeeds, kReadAverageSpeeds,
  kWriteUserName, kReadSettings, kWriteSettings, kConvertLog, kConvertCardLog, kConvertWaypoints,
  kConvertTrack, kClearMaxSpeeds, kClearAverageSpeeds, kVersion,
};

// What an operation is given: files, the text of op 7, the output letters of ops 10 to 13.
struct ToolArguments {
  std::string first;    // the input file (ops 9 to 13)
  std::string second;   // the file written (ops 1, 2, 5, 6, 8), the output stem (ops 10 to 13)
  std::string text;     // the user name (op 7)
  std::string letters;  // OutputTypeLetters (ops 10 to 13)
};

struct ToolCommandLine {
  std::vector<std::string> arguments;  // after the tool's name, each one whole
  std::string shown;                   // as the log shows it, blanks as they stand
  unsigned limit_seconds = 0;
};

// The command line of an operation for this COM port. A file argument of ops 1 to 8 that is
// not empty and not an absolute path gets the output folder (ending in the separator) in front.
ToolCommandLine BuildToolCommand(ToolOp op, int port, const ToolArguments& values, const std::string& output_folder);

// One letter per chosen output, in this order: N (NMEA), G (GPX), K (KML), P (PLT), W (WPT).
std::string OutputTypeLetters(const OutputChoices& outputs);

struct CompanionResult {
  std::uint8_t code = 0;
  bool cancelled = false;
  std::string text;  // ops 3, 4, 16: the name or the version read from the tool's output
};

// Runs an operation for the session's port with the busy indication on. A code other than 0
// shows "Error [code]:NAME".
CompanionResult RunCompanionTool(ToolContext& tool, const DeviceSession& session, Ui& ui, ToolOp op,
                                 const ToolArguments& values, const std::string& output_folder);

// What ops 4 and 16 and op 3 read from the tool's output: the text after the first line feed
// (at most 20 characters), the text between the first two double quotes (at most 13). None when
// the mark is not there.
std::optional<std::string> VersionFromOutput(const std::string& output);
std::optional<std::string> UserNameFromOutput(const std::string& output);

}  // namespace roamsync
