/*
 * Turns a companion-tool operation into a command line and runs it. BuildToolCommand picks the
 * operation's row and fills %d with the port and each %s with the values that the row's Values
 * kind selects. RunCompanionTool runs the arguments while holding the busy flag, reports a cancel
 * or an error code, and pulls a version or user name out of the tool's captured output. Each row
 * carries the same command twice: a shown string for the log and an argv list with one argument
 * per entry.
 */
#include "tools/companion_tool.h"

#include <array>
#include <filesystem>

#include "device/connect.h"

namespace roamsync {

namespace {
// Which values fill an operation's %s, in order.
enum class Values : std::uint8_t { kNone, kSecond, kText, kFirst, kConversion };

struct ToolOperation {
  std::string_view shown;                  // %d the port, %s the values in order
  std::array<std::string_view, 5> argv;    // the same placeholders, one argument each
  unsigned limit_seconds;
  Values values;
};

// Op n uses row n minus 1, so the order must follow ToolOp. Empty entries pad argv to its five
// slots and are dropped when the arguments are built.
constexpr std::array<ToolOperation, 16> kOperations = {{
    {"-C %d  -L \"%s\" ", {"-C", "%d", "-L", "%s"}, 300, Values::kSecond},
    {"-C %d  -R SBPH \"%s\" ", {"-C", "%d", "-R", "SBPH", "%s"}, 30, Values::kSecond},
    {"-C %d -R U NULL", {"-C", "%d", "-R", "U", "NULL"}, 30, Values::kNone},
    {"-C %d -V ", {"-C", "%d", "-V"}, 30, Values::kNone},
    {"-C %d  -R SPDB \"%s\" ", {"-C", "%d", "-R", "SPDB", "%s"}, 30, Values::kSecond},
    {"-C %d  -R SPDT \"%s\" ", {"-C", "%d", "-R", "SPDT", "%s"}, 30, Values::kSecond},
    {"-C %d -W U  \"%s\" ", {"-C", "%d", "-W", "U", "%s"}, 30, Values::kText},
    {"-C %d -R  S  \"%s\" ", {"-C", "%d", "-R", "S", "%s"}, 30, Values::kSecond},
    {"-C %d -W  S  \"%s\" ", {"-C", "%d", "-W", "S", "%s"}, 30, Values::kFirst},
    {"-F%s SBP \"%s\"  \"%s\" ", {"-F%s", "SBP", "%s", "%s"}, 30, Values::kConversion},
    {"-F%s SBN \"%s\"  \"%s\" ", {"-F%s", "SBN", "%s", "%s"}, 30, Values::kConversion},
    {"-F%s W \"%s\"  \"%s\" ", {"-F%s", "W", "%s", "%s"}, 30, Values::kConversion},
    {"-F%s T \"%s\"  \"%s\" ", {"-F%s", "T", "%s", "%s"}, 30, Values::kConversion},
    {"-C %d  -D SPDMAX ", {"-C", "%d", "-D", "SPDMAX"}, 30, Values::kNone},
    {"-C %d  -D SPDMAXAVG ", {"-C", "%d", "-D", "SPDMAXAVG"}, 30, Values::kNone},
    {"-V ", {"-V"}, 10, Values::kNone},
}};

// Puts the port and the values into a pattern: %d takes the port, each %s the next value.
std::string Fill(std::string_view pattern, int port, const std::vector<std::string>& values, std::size_t& next) {
  // next is passed in by reference, so across the argv entries of one command each %s takes the
  // following value. A %s past the values becomes empty, and a % not followed by d or s is copied
  // as is. For example, "-F%s" with the letters "NG" gives "-FNG".
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 'd' || pattern[i + 1] == 's')) {
      out += pattern[i + 1] == 'd' ? std::to_string(port) : (next < values.size() ? values[next++] : std::string());
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

std::string InOutputFolder(const std::string& file, const std::string& folder) {
  // Empty and absolute names are left alone; any other name is appended directly to the folder,
  // with no separator added.
  if (file.empty() || std::filesystem::path(file).is_absolute()) return file;
  return folder + file;
}
}  // namespace

ToolCommandLine BuildToolCommand(ToolOp op, int port, const ToolArguments& values, const std::string& output_folder) {
  const ToolOperation& operation = kOperations[static_cast<std::size_t>(op) - 1];
  std::vector<std::string> filled;
  switch (operation.values) {
    case Values::kNone: break;
    // Only the kSecond operations place their file in the output folder.
    case Values::kSecond: filled = {InOutputFolder(values.second, output_folder)}; break;
    case Values::kText: filled = {values.text}; break;
    case Values::kFirst: filled = {values.first}; break;
    case Values::kConversion: filled = {values.letters, values.first, values.second}; break;
  }
  ToolCommandLine line;
  line.limit_seconds = operation.limit_seconds;
  std::size_t next = 0;
  line.shown = Fill(operation.shown, port, filled, next);
  // Reset so that the argv pass takes values from the first one again, just as the shown pass did.
  next = 0;
  for (const std::string_view argument : operation.argv) {
    if (!argument.empty()) line.arguments.push_back(Fill(argument, port, filled, next));
  }
  return line;
}

std::string OutputTypeLetters(const OutputChoices& outputs) {
  std::string letters;
  // The letters always come in the order N, G, K, P, W, whatever order they were ticked in.
  if (outputs.nmea) letters += 'N';
  if (outputs.gpx) letters += 'G';
  if (outputs.kml) letters += 'K';
  if (outputs.plt) letters += 'P';
  if (outputs.wpt) letters += 'W';
  return letters;
}

std::optional<std::string> VersionFromOutput(const std::string& output) {
  // The version is the text after the first line feed, at most 20 characters, cut at any NUL and
  // stripped of trailing line ends. Output without a line feed gives none.
  const std::size_t line_feed = output.find('\n');
  if (line_feed == std::string::npos) return std::nullopt;
  std::string version = output.substr(line_feed + 1, 20);
  version = version.substr(0, version.find('\0'));
  while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) version.pop_back();
  return version;
}

std::optional<std::string> UserNameFromOutput(const std::string& output) {
  const std::size_t open = output.find('"');
  if (open == std::string::npos) return std::nullopt;
  const std::size_t close = output.find('"', open + 1);
  if (close == std::string::npos) return std::nullopt;
  // Takes the text between the first two double quotes, at most 13 characters; without both quotes
  // there is none.
  return output.substr(open + 1, std::min<std::size_t>(close - open - 1, 13));
}

CompanionResult RunCompanionTool(ToolContext& tool, const DeviceSession& session, Ui& ui, ToolOp op,
                                 const ToolArguments& values, const std::string& output_folder) {
  const int port = SelectedPortNumber(session.port_text);
  const ToolCommandLine line = BuildToolCommand(op, port, values, output_folder);
  // The earlier busy state is restored rather than cleared, so a caller that was already busy
  // stays busy.
  const bool was_busy = ui.IsBusy();
  ui.SetBusy(true);
  const ToolRun run = RunToolCommand(tool, ui, line.arguments, line.shown, line.limit_seconds, port);
  ui.SetBusy(was_busy);
  CompanionResult result{run.code, run.cancelled, {}};
  // A cancel is only logged, with no box, and the text stays empty.
  if (run.cancelled) {
    ui.LogMessage(CancelledMessage(ui.Language()));
    return result;
  }
  if (run.code != 0) {
    ui.ShowMessage("Error [" + std::to_string(run.code) + "]:" + std::string(ToolErrorName(run.code)), "",
                   MessageButtons::kOk);
    return result;
  }
  // Only the two version operations and the user-name operation parse the output; every other
  // success returns empty text with code 0.
  if (op == ToolOp::kPortVersion || op == ToolOp::kVersion) result.text = VersionFromOutput(tool.output).value_or("");
  if (op == ToolOp::kReadUserName) result.text = UserNameFromOutput(tool.output).value_or("");
  return result;
}

}  // namespace roamsync
