/*
 * Turns receiver files into the chosen output formats, and opens a name picked in the log in the
 * viewer. Each public conversion refuses while the UI is busy and gets its input through
 * ChooseInput, which also refuses when no output type is chosen. It then takes the stem by cutting
 * off the file's extension. From there it either hands path and stem to the companion tool through
 * RunConversion or, for NMEA text, runs gpsbabel once per chosen format through NmeaToFormat. The
 * clock is read before each conversion starts, so ListFilesMade reports only files that this run
 * wrote.
 */
#include "tools/conversions.h"

#include <chrono>
#include <filesystem>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "link/clock.h"
#include "navdata/gpsbabel_export.h"
#include "tools/companion_tool.h"
#include "tools/process.h"
#include "ui/output_file.h"

namespace roamsync {

namespace {
namespace fs = std::filesystem;
// Each gpsbabel run is given 60000 ms from its start, and the same value goes to Describe when a
// run did not succeed.
constexpr unsigned kGpsbabelLimitMs = 60000;

// The common start: busy, no output chosen (the box of row 37), the dialog.
std::optional<std::string> ChooseInput(Ui& ui, const LoggerOptions& options, const std::optional<std::string>& file,
                                       const char* extension, const char* filter, const char* name) {
  // This is checked before any dialog, so a missing output choice is reported even when a file was
  // named; the callers turn the empty result into kRefused.
  if (OutputTypeLetters(options.outputs).empty()) {
    ui.ShowMessage(UiText(TextId::kNoOutputTypes, ui.Language()), "", MessageButtons::kOk);
    return std::nullopt;
  }
  // A named file skips the dialog. The dialog opens in the output folder, and whatever it returns,
  // including no name, is passed on as it is.
  if (file) return file;
  FileDialogRequest open;
  open.initial_folder = options.output_folder;
  open.default_extension = extension;
  open.filter = filter;
  open.file_name = name;
  return ui.OpenFileDialog(open);
}

// The file's own extension when it is one of these (as given or in capitals).
std::optional<std::string> StemBefore(const std::string& path, std::initializer_list<const char*> extensions) {
  // The extensions are tried in order and the first stem found is returned: with ".txt" then
  // ".nmea", a/b.NMEA fails the first and yields a/b from the second.
  for (const char* ext : extensions) {
    if (const auto stem = OutputStem(path, ext)) return stem;
  }
  return std::nullopt;
}

using FileClock = fs::file_time_type::clock;

// When a reason is given it is logged before the generic failure line, so the log reads cause
// first.
LoggerOutcome Failed(Ui& ui, const std::string& why = {}) {
  if (!why.empty()) ui.LogMessage(why);
  ui.LogMessage(ui.Text(TextId::kFailed));
  return LoggerOutcome::kFailed;
}

LoggerOutcome RunConversion(ToolContext& tool, const DeviceSession& session, Ui& ui, const LoggerOptions& options,
                            ToolOp op, const std::string& path, const std::string& stem) {
  ToolArguments values;
  values.first = path;
  values.second = stem;
  values.letters = OutputTypeLetters(options.outputs);
  const CompanionResult run = RunCompanionTool(tool, session, ui, op, values, options.output_folder);
  // A cancelled run returns without the failure line; only a nonzero exit code is logged as a
  // failure.
  if (run.cancelled) return LoggerOutcome::kCancelled;
  return run.code == 0 ? LoggerOutcome::kDone : Failed(ui);
}

// The track points a converted file holds: GPX <trkpt> elements, KML coordinate tuples, the
// point lines of a PLT after its six header lines.
std::size_t PointsWritten(const std::string& path, std::string_view suffix) {
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Points are counted by line feeds: a PLT of 10 lines gives 4 points, and one of 6 lines or
  // fewer gives 0. A file that cannot be opened reads as empty and also gives 0.
  if (suffix == ".plt") {
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    return lines > 6 ? lines - 6 : 0;
  }
  // The flag tells PointsInCopy whether the text is GPX. A missing count becomes 0, which makes
  // the caller discard the output.
  return PointsInCopy(text, DataKind::kTrack, suffix == ".gpx").value_or(0);
}

// One gpsbabel run from NMEA text into a format, waited for: the output is written under a
// name of its own (ending as gpsbabel wants it) and becomes stem + suffix only when gpsbabel
// exited 0 and wrote something.
bool NmeaToFormat(Ui& ui, const std::string& input, const std::string& stem, const char* format, const char* suffix) {
  const std::string output = stem + suffix;
  // gpsbabel writes to a temporary name with the same suffix, so a failed or empty run never
  // replaces an existing stem + suffix file.
  const std::string temporary = TemporaryNameFor(stem) + suffix;
  ProcessRequest request;
  request.argv = {"gpsbabel", "-t", "-i", "nmea", "-f", input, "-o", format, "-F", temporary};
  // The logged command names the final output, while argv passes the temporary file.
  ui.LogMessage("gpsbabel -t -i nmea -f \"" + input + "\" -o " + format + " -F \"" + output + "\"");
  // The wait runs until 60 s from now, keeps the UI responsive through Idle, and stops when the
  // user asks to cancel.
  const ProcessResult result = StartProcess(request)->Wait(SystemClock().NowMs() + kGpsbabelLimitMs,
                                                           [&ui] { ui.Idle(); }, [&ui] { return ui.CancelRequested(); });
  // A run that did not succeed is not inspected. Both such a run and a successful run with no
  // track points end below, with the temporary file removed and the reason logged.
  const std::size_t points = result.Succeeded() ? PointsWritten(temporary, suffix) : 0;
  if (points == 0) {
    DiscardFile(temporary);
    ui.LogMessage("gpsbabel " + (result.Succeeded() ? std::string("found no track points") : result.Describe(kGpsbabelLimitMs)) +
                  ": " + output + " not made");
    return false;
  }
  // CommitFile puts the temporary file in place of the output name. If that fails, the access
  // error is reported and the output counts as not made.
  if (const FileResult moved = CommitFile(temporary, output); !moved) {
    ReportFileAccessError(ui, output, moved.reason);
    return false;
  }
  return true;
}
}  // namespace

LoggerOutcome ConvertWaypointImage(ToolContext& tool, const DeviceSession& session, Ui& ui,
                                   const LoggerOptions& options, const std::optional<std::string>& file) {
  // The call is refused at once while another operation holds the busy indication, before any
  // message box or dialog.
  if (ui.IsBusy()) return LoggerOutcome::kRefused;
  const auto path = ChooseInput(ui, options, file, "bin", "PX-48 Waypoint files(*_WPT.bin)| *_WPT.BIN", "*_WPT.bin");
  if (!path) return LoggerOutcome::kRefused;
  const auto stem = StemBefore(*path, {".bin"});
  if (!stem) return Failed(ui, *path + ": not a .bin file");
  // This time is taken before the tool runs; ListFilesMade compares write times against it.
  const auto started = FileClock::now();
  const LoggerOutcome outcome = RunConversion(tool, session, ui, options, ToolOp::kConvertWaypoints, *path, *stem);
  if (outcome != LoggerOutcome::kDone) return outcome;
  // A tool run that exits 0 but leaves none of the chosen waypoint formats freshly written still
  // counts as a failure.
  if (ListFilesMade(ui, *stem, {{options.outputs.wpt, ".wpt"}, {options.outputs.kml, ".kml"}, {options.outputs.gpx, ".gpx"}},
                    started) == 0) {
    return Failed(ui, "None of the chosen outputs is made from waypoints (.wpt, .kml, .gpx)");
  }
  // The creation line follows only when GPX was chosen, even if .wpt or .kml files were listed.
  if (options.outputs.gpx) ui.LogMessage(ui.Text(TextId::kFile) + " " + ui.Text(TextId::kCreate));
  return LoggerOutcome::kDone;
}

LoggerOutcome ConvertTrackImage(ToolContext& tool, const DeviceSession& session, Ui& ui, const LoggerOptions& options,
                                const std::optional<std::string>& file) {
  if (ui.IsBusy()) return LoggerOutcome::kRefused;
  const auto path = ChooseInput(ui, options, file, "bin", "PX-48 track files(*_TRK.bin)| (*_TRK.BIN)", "*_TRK.bin");
  if (!path) return LoggerOutcome::kRefused;
  const auto stem = StemBefore(*path, {".bin"});
  if (!stem) return Failed(ui, *path + ": not a .bin file");
  const auto started = FileClock::now();
  const LoggerOutcome outcome = RunConversion(tool, session, ui, options, ToolOp::kConvertTrack, *path, *stem);
  if (outcome != LoggerOutcome::kDone) return outcome;
  if (ListFilesMade(ui, *stem,
                    {{options.outputs.plt, ".plt"}, {options.outputs.kml, ".kml"}, {options.outputs.gpx, ".gpx"},
                     {options.outputs.nmea, ".nmea"}},
                    started) == 0) {
    return Failed(ui, "None of the chosen outputs is made from a track (.plt, .kml, .gpx, .nmea)");
  }
  // Unlike the waypoint case, the creation line follows every successful track conversion.
  ui.LogMessage(ui.Text(TextId::kFile) + " " + ui.Text(TextId::kCreate));
  return LoggerOutcome::kDone;
}

LoggerOutcome ConvertCardLogOrNmea(ToolContext& tool, const DeviceSession& session, Ui& ui,
                                   const LoggerOptions& options, const std::optional<std::string>& file) {
  if (ui.IsBusy()) return LoggerOutcome::kRefused;
  const auto path = ChooseInput(ui, options, file, "sbn",
                                "PX48 binary log files(*.sbn)|*.SBN|NMEA text files(*.txt)|*.TXT|NMEA text "
                                "files(*.nmea)|(*.NMEA)",
                                "*.sbn;*.txt;*.nmea");
  if (!path) return LoggerOutcome::kRefused;
  const auto started = FileClock::now();
  const std::string file_text = ui.Text(TextId::kFile);
  // An .sbn file goes to the companion tool (op 11). Only when that extension does not match are
  // .txt and .nmea tried, and anything else fails with a message.
  if (const auto stem = StemBefore(*path, {".sbn"})) {
    ui.LogMessage(file_text + " GPX/KML/PLT/NMEA ..");
    const LoggerOutcome outcome = RunConversion(tool, session, ui, options, ToolOp::kConvertCardLog, *path, *stem);
    if (outcome != LoggerOutcome::kDone) return outcome;
    // For a card log the listed count is not checked; a successful tool run is enough.
    ListFilesMade(ui, *stem,
             {{options.outputs.plt, ".plt"}, {options.outputs.kml, ".kml"}, {options.outputs.gpx, ".gpx"},
              {options.outputs.nmea, ".nmea"}},
             started);
  } else if (const auto text_stem = StemBefore(*path, {".txt", ".nmea"})) {
    ui.LogMessage(file_text + " GPX/KML/PLT ...");
    // Any failed format sets this to false and nothing sets it back, so one failure fails the
    // whole call, but only after every chosen format was tried.
    bool all = true;
    const std::pair<bool, std::pair<const char*, const char*>> runs[] = {
        {options.outputs.gpx, {"gpx", ".gpx"}}, {options.outputs.kml, {"kml", ".kml"}}, {options.outputs.plt, {"ozi", ".plt"}}};
    for (const auto& [chosen, conversion] : runs) {
      // The call stands first in the conjunction so it still runs after an earlier format failed;
      // with the operands swapped, short-circuiting would skip the remaining formats.
      if (chosen) all = NmeaToFormat(ui, *path, *text_stem, conversion.first, conversion.second) && all;
      // Cancellation is checked after each entry, chosen or not. It ends the call before the
      // remaining formats and before the file listing.
      if (ui.CancelRequested()) return LoggerOutcome::kCancelled;
    }
    // Files are listed before the failure checks, so formats that were made still appear in the
    // log when another one failed.
    const std::size_t made = ListFilesMade(
        ui, *text_stem, {{options.outputs.plt, ".plt"}, {options.outputs.kml, ".kml"}, {options.outputs.gpx, ".gpx"}},
        started);
    if (!all) return Failed(ui);
    if (made == 0) return Failed(ui, "None of the chosen outputs is made from NMEA text (.plt, .kml, .gpx)");
  } else {
    return Failed(ui, *path + ": not an .sbn, .txt or .nmea file");
  }
  ui.LogMessage(file_text + " " + ui.Text(TextId::kCreate));
  return LoggerOutcome::kDone;
}

std::optional<ConvertibleKind> ConvertibleKindOf(const std::string& path) {
  const std::string name = fs::path(path).filename().string();
  // Only the file name is tested, so a folder named like x.sbn does not make a file inside it
  // convertible. Each suffix matches only in the two spellings given, so a_TRK.Bin gives none.
  const auto ends = [&name](std::string_view a, std::string_view b) { return name.ends_with(a) || name.ends_with(b); };
  if (ends("_WPT.bin", "_WPT.BIN")) return ConvertibleKind::kWaypointImage;
  if (ends("_TRK.bin", "_TRK.BIN")) return ConvertibleKind::kTrackImage;
  if (ends(".sbn", ".SBN") || ends(".txt", ".TXT") || ends(".nmea", ".NMEA")) return ConvertibleKind::kCardLogOrNmea;
  // .sbp names a logger file, the kind that ConvertLogger takes.
  if (ends(".sbp", ".SBP")) return ConvertibleKind::kLoggerFile;
  return std::nullopt;
}

void ViewLoggedFile(Ui& ui, const std::string& selected) {
  if (selected.empty()) return;
  std::error_code ec;
  // An error while checking is treated like a missing file, because exists with an error code then
  // returns false. The box shows the name in brackets after its text.
  if (!fs::exists(selected, ec)) {
    ui.ShowMessage(std::string(UiText(TextId::kFileDoesNotExist, ui.Language())) + "[" + selected + "]", "",
                   MessageButtons::kOk);
    return;
  }
  ui.RunViewer(selected);
}

}  // namespace roamsync
