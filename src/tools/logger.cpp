/*
 * Downloads, joins, converts and deletes the receiver's data log. DownloadLogger runs two
 * companion-tool operations: one writes the header into <tag>.sbp and the other the body into
 * <tag>.sb1, both in the output folder. It joins them with JoinLogFiles, then converts the joined
 * file through ConvertLogFile when any output type is chosen. ConvertLogger reaches the same
 * ConvertLogFile from a named or chosen file. DeleteLogger works over the link directly and reads
 * the record count before the delete, so the pause afterwards fits the log that was cleared.
 */
#include "tools/logger.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "device/connect.h"
#include "link/command_set.h"
#include "link/transactions.h"
#include "link/waiting.h"
#include "tools/companion_tool.h"
#include "ui/output_file.h"

namespace roamsync {

namespace {
namespace fs = std::filesystem;

// An empty file gives an empty string, not none; only a failed open or a read error gives none.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return bytes;
}

// The outcome parameter lets a refusal still log the failure line, as DownloadLogger does when
// there are no records.
LoggerOutcome Failed(Ui& ui, LoggerOutcome outcome = LoggerOutcome::kFailed) {
  ui.LogMessage(ui.Text(TextId::kFailed));
  return outcome;
}

}  // namespace

std::size_t ListFilesMade(Ui& ui, const std::string& stem, std::initializer_list<std::pair<bool, const char*>> outputs,
                          fs::file_time_type started) {
  std::size_t listed = 0;
  for (const auto& [chosen, suffix] : outputs) {
    std::error_code ec;
    const std::string file = stem + suffix;
    // A file counts when it was written at most 2 seconds before started: with started at 12.0 s,
    // a file stamped 10.5 s is listed and one stamped 9.9 s is not. A filesystem error leaves the
    // file unlisted.
    if (chosen && fs::is_regular_file(file, ec) && fs::last_write_time(file, ec) >= started - std::chrono::seconds(2)) {
      ui.LogMessage(file);
      ++listed;
    }
  }
  return listed;
}

std::optional<std::string> OutputStem(const std::string& path, const std::string& ext) {
  const fs::path p(path);
  const std::string own = p.extension().string();
  std::string upper = ext;
  // Only the given spelling and its all-capitals form match: for .sbp, x.SBP gives x and x.Sbp
  // gives none.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (own != ext && own != upper) return std::nullopt;
  // The whole path is cut, not just the file name, so the stem keeps its folder.
  return path.substr(0, path.size() - own.size());
}

bool JoinLogFiles(const std::string& header, const std::string& body, std::string* why) {
  const auto head = ReadFile(header);
  const auto rest = ReadFile(body);
  // Both files are read before anything is written. The message names the body only when the
  // header itself could be read.
  if (!head || !rest) {
    *why = (head ? body : header) + " cannot be read";
    return false;
  }
  // The header path is rewritten with both parts; if that write fails, the body stays in place.
  if (const FileResult written = WriteFileAtomically(header, *head + *rest); !written) {
    *why = header + ": " + written.reason;
    return false;
  }
  std::error_code ec;
  const std::uintmax_t joined = fs::file_size(header, ec);
  // The size must equal header plus body, for example 512 + 4096 = 4608. Any other size stops
  // here, before the body is removed.
  if (ec || joined != head->size() + rest->size()) {
    *why = header + " does not hold header and body whole";
    return false;
  }
  // A failed removal is not reported, because the join has already succeeded.
  fs::remove(body, ec);
  return true;
}

LoggerOutcome DownloadLogger(ToolContext& tool, DeviceSession& session, Ui& ui, const LoggerOptions& options) {
  // This is checked before the busy state. With no records, the failure line is logged and
  // kRefused is returned.
  if (session.info.log_record_count() == 0) return Failed(ui, LoggerOutcome::kRefused);
  if (ui.IsBusy()) return LoggerOutcome::kRefused;
  const std::string base = BuildDeviceTag(session, ui).tag;
  ui.LogMessage(ui.Text(TextId::kRead) + " " + ui.Text(TextId::kLogData));
  ToolArguments header;
  header.second = base + ".sbp";
  ToolArguments body;
  body.second = base + ".sb1";
  const std::string header_path = options.output_folder + header.second;
  const std::string body_path = options.output_folder + body.second;
  // A header without its body is no log: what a failed download made goes again.
  const auto fail = [&](const CompanionResult& run) {
    std::error_code ec;
    fs::remove(header_path, ec);
    fs::remove(body_path, ec);
    return run.cancelled ? LoggerOutcome::kCancelled : Failed(ui);
  };
  // The header is read first into .sbp; the body then goes to .sb1 and is joined onto it.
  if (const auto run = RunCompanionTool(tool, session, ui, ToolOp::kReadLogHeader, header, options.output_folder);
      run.code != 0 || run.cancelled) {
    return fail(run);
  }
  if (const auto run = RunCompanionTool(tool, session, ui, ToolOp::kReadLogBody, body, options.output_folder);
      run.code != 0 || run.cancelled) {
    return fail(run);
  }
  ui.LogMessage(ui.Text(TextId::kSucceeded));
  ui.LogMessage("Joining \"" + body_path + "\" onto \"" + header_path + "\"");
  std::string why;
  if (!JoinLogFiles(header_path, body_path, &why)) {
    ui.LogMessage("The log could not be joined: " + why);
    return fail({});
  }
  // A log that was saved but could not be converted still ends as kFailed, and the joined .sbp
  // file is kept.
  if (!OutputTypeLetters(options.outputs).empty() && ConvertLogFile(tool, session, ui, options, header_path) == 0) {
    return LoggerOutcome::kFailed;
  }
  return LoggerOutcome::kDone;
}

int ConvertLogFile(ToolContext& tool, const DeviceSession& session, Ui& ui, const LoggerOptions& options,
                   const std::string& path) {
  // Only paths ending in .sbp or .SBP are converted.
  const auto stem = OutputStem(path, ".sbp");
  if (!stem) {
    ui.LogMessage(path + ": not an .sbp file");
    ui.LogMessage(ui.Text(TextId::kFailed));
    return 0;
  }
  // This time is taken before the tool runs, so ListFilesMade lists only files that the run wrote.
  const auto started = fs::file_time_type::clock::now();
  ToolArguments values;
  values.first = path;
  values.second = *stem;
  values.letters = OutputTypeLetters(options.outputs);
  if (RunCompanionTool(tool, session, ui, ToolOp::kConvertLog, values, options.output_folder).code != 0) {
    ui.LogMessage(ui.Text(TextId::kFailed));
    return 0;
  }
  ListFilesMade(ui, *stem,
                {{options.outputs.plt, ".plt"}, {options.outputs.kml, ".kml"}, {options.outputs.gpx, ".gpx"},
                 {options.outputs.nmea, ".nmea"}},
                started);
  ui.LogMessage(ui.Text(TextId::kFile) + " " + ui.Text(TextId::kCreate));
  // Success here means the tool exited 0, even when no chosen output was listed.
  return 1;
}

LoggerOutcome ConvertLogger(ToolContext& tool, const DeviceSession& session, Ui& ui, const LoggerOptions& options,
                            const std::optional<std::string>& file) {
  if (ui.IsBusy()) return LoggerOutcome::kRefused;
  // This is checked before the dialog, so no file is chosen for a conversion that would make
  // nothing.
  if (OutputTypeLetters(options.outputs).empty()) {
    ui.ShowMessage(UiText(TextId::kNoOutputTypes, ui.Language()), "", MessageButtons::kOk);
    return LoggerOutcome::kRefused;
  }
  std::optional<std::string> path = file;
  if (!path) {
    FileDialogRequest open;
    open.initial_folder = options.output_folder;
    open.default_extension = "sbp";
    open.filter = "PX-48 data logger files(*.sbp)|*.SBP";
    open.file_name = "*.sbp";
    path = ui.OpenFileDialog(open);
  }
  if (!path) return LoggerOutcome::kRefused;
  return ConvertLogFile(tool, session, ui, options, *path) == 1 ? LoggerOutcome::kDone : LoggerOutcome::kFailed;
}

LoggerOutcome DeleteLogger(DeviceSession& session, Ui& ui) {
  if (ui.IsBusy()) return LoggerOutcome::kRefused;
  if (!Connect(session, ui, true)) return LoggerOutcome::kFailed;
  // The pause below follows the count before the deletion: read now, the last one shown when
  // the receiver does not say.
  const unsigned shown = session.info.log_record_count();
  // A failed refresh on a live link goes on with the last shown count; only a lost link stops
  // before the delete.
  const bool read = RefreshDeviceInfo(session, ui) == InfoStatus::kOk;
  if (!read && session.link->Lost()) {
    Disconnect(session, ui);
    return LoggerOutcome::kFailed;
  }
  // For example, 1000 records give DeletePauseMs(1000) = 510 ms of pause after the delete.
  const unsigned count = read ? session.info.log_record_count() : shown;
  const StepResult deleted = CommandWithAck(*session.link, session.rx, *FindCommand(MID_DELETE_LOG));
  // A lost link or a cancellation ends the call at once, with no pause and no refresh. A plain
  // failure still pauses and refreshes.
  if (deleted.interrupted()) {
    ui.LogMessage(deleted.link_lost() ? UnpluggedMessage(session, ui.Language()) : CancelledMessage(ui.Language()));
    Disconnect(session, ui);
    return deleted.cancelled() ? LoggerOutcome::kCancelled : LoggerOutcome::kFailed;
  }
  ui.LogMessage(ui.Text(deleted ? TextId::kSucceeded : TextId::kFailed));
  // The receiver clears its log meanwhile; asked too early it would still count the records.
  PauseMs(ui, DeletePauseMs(count));
  RefreshDeviceInfo(session, ui);
  Disconnect(session, ui);
  return deleted ? LoggerOutcome::kDone : LoggerOutcome::kFailed;
}

}  // namespace roamsync
