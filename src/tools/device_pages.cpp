/*
 * Drives the receiver pages for settings, user name and speed histories. Settings, name and
 * clearing each build ToolArguments for one companion-tool operation and pass the result to Ended.
 * Ended logs success or failure and maps it to a PageOutcome; a cancelled run returns without a
 * log line. The speed histories are read directly over the link between Connect and Disconnect,
 * and every path after a successful Connect disconnects before it returns. Every entry point
 * returns kRefused while the UI is busy.
 */
#include "tools/device_pages.h"

#include <algorithm>

#include "device/connect.h"
#include "link/command_set.h"
#include "link/transactions.h"
#include "tools/companion_tool.h"
#include "ui/output_file.h"

namespace roamsync {

namespace {
// At most 1024 bytes of the first speeds reply and 512 of the second are taken, and SpeedBytesKept
// then drops one more.
constexpr std::size_t kMaxSpeedsBuffer = 1024;
constexpr std::size_t kAverageSpeedsBuffer = 512;

std::string Joined(const Ui& ui, TextId first, TextId second) { return ui.Text(first) + " " + ui.Text(second); }

PageOutcome Ended(Ui& ui, const CompanionResult& run) {
  if (run.cancelled) return PageOutcome::kCancelled;
  ui.LogMessage(ui.Text(run.code == 0 ? TextId::kSucceeded : TextId::kFailed));
  return run.code == 0 ? PageOutcome::kDone : PageOutcome::kFailed;
}
}  // namespace

// For example, a 300-byte reply with buffer 1024 keeps 299 bytes and a 2000-byte reply keeps 1023.
// An empty reply keeps 0 rather than wrapping below zero.
std::size_t SpeedBytesKept(std::size_t reply_length, std::size_t buffer) {
  const std::size_t kept = std::min(buffer, reply_length);
  return kept == 0 ? 0 : kept - 1;
}

std::string TrimmedUserName(const std::string& typed) {
  // Only spaces are trimmed, not tabs. For '  Ann B  ', first is 2 and last is 6, so substr(2, 5)
  // gives 'Ann B'. An empty string, or one of only spaces, gives an empty name.
  const auto first = typed.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return typed.substr(first, typed.find_last_not_of(' ') - first + 1);
}

PageOutcome ReadSettings(ToolContext& tool, DeviceSession& session, Ui& ui, const std::string& output_folder) {
  if (ui.IsBusy()) return PageOutcome::kRefused;
  // The file name is relative. The tool command puts the output folder in front of it, which is
  // why the log line below joins the two.
  const std::string file = BuildDeviceTag(session, ui).tag + ".set";
  ui.LogMessage(Joined(ui, TextId::kRead, TextId::kSettings));
  ToolArguments values;
  values.second = file;
  const CompanionResult run = RunCompanionTool(tool, session, ui, ToolOp::kReadSettings, values, output_folder);
  const PageOutcome outcome = Ended(ui, run);
  if (outcome == PageOutcome::kDone) ui.LogMessage(output_folder + file + ui.Text(TextId::kCreate));
  return outcome;
}

PageOutcome WriteSettings(ToolContext& tool, DeviceSession& session, Ui& ui, const std::string& output_folder,
                          const std::optional<std::string>& file) {
  if (ui.IsBusy()) return PageOutcome::kRefused;
  std::optional<std::string> path = file;
  if (!path) {
    FileDialogRequest open;
    open.initial_folder = output_folder;
    open.default_extension = "set";
    open.filter = session.device_name + " config files (*.set)|*.set";
    open.file_name = "*.set";
    path = ui.OpenFileDialog(open);
  }
  // The action is logged before the path is checked, so it appears even when the dialog was
  // cancelled and kRefused follows.
  ui.LogMessage(Joined(ui, TextId::kWrite, TextId::kSettings));
  if (!path) return PageOutcome::kRefused;
  ToolArguments values;
  values.first = *path;
  const PageOutcome outcome = Ended(ui, RunCompanionTool(tool, session, ui, ToolOp::kWriteSettings, values, output_folder));
  if (outcome == PageOutcome::kDone) ui.LogMessage(*path);
  return outcome;
}

PageOutcome ReadUserName(ToolContext& tool, DeviceSession& session, Ui& ui, std::string* name) {
  if (ui.IsBusy()) return PageOutcome::kRefused;
  // Op 3 takes no file, so it gets no arguments and no output folder.
  const CompanionResult run = RunCompanionTool(tool, session, ui, ToolOp::kReadUserName, {}, "");
  if (run.cancelled) return PageOutcome::kCancelled;
  // A zero exit code that yields an empty name also counts as a failure, because an empty name
  // cannot be told apart from an unread one.
  const std::string read = run.code == 0 ? run.text : std::string();
  ui.ShowUserName(read);  // a failed read clears both fields
  if (name) *name = read;
  ui.LogMessage(ui.Text(read.empty() ? TextId::kFailed : TextId::kSucceeded));
  return read.empty() ? PageOutcome::kFailed : PageOutcome::kDone;
}

PageOutcome WriteUserName(ToolContext& tool, DeviceSession& session, Ui& ui, const std::string& typed) {
  if (ui.IsBusy()) return PageOutcome::kRefused;
  const std::string name = TrimmedUserName(typed);
  // An empty name could not be told from a name that could not be read.
  if (name.empty() || !IsValidUserName(name)) {
    ui.ShowMessage(UiText(TextId::kInvalidUsername, ui.Language()), "", MessageButtons::kOk);
    return PageOutcome::kRefused;
  }
  ui.LogMessage(ui.Text(TextId::kUsername));
  ToolArguments values;
  values.text = name;
  const PageOutcome outcome = Ended(ui, RunCompanionTool(tool, session, ui, ToolOp::kWriteUserName, values, ""));
  if (outcome == PageOutcome::kDone) ui.ShowUserName(name);
  return outcome;
}

PageOutcome ReadSpeeds(DeviceSession& session, Ui& ui, const std::string& output_folder) {
  if (ui.IsBusy()) return PageOutcome::kRefused;
  const std::string path = output_folder + BuildDeviceTag(session, ui).tag + "_trp.spd";
  // The speeds are read over the link rather than through the tool, so this function opens the
  // connection itself.
  if (!Connect(session, ui, true)) {
    ui.LogMessage(ui.Text(TextId::kFailed));
    return PageOutcome::kFailed;
  }
  // Both histories or none: a lost answer would leave one out, and a late one answers the next
  // request with the wrong history, so the first failure ends the read.
  std::string text;
  bool cancelled = false;
  bool whole = true;
  for (const auto& [id, buffer] : {std::pair{MID_READ_SPEEDS_1, kMaxSpeedsBuffer}, {MID_READ_SPEEDS_2, kAverageSpeedsBuffer}}) {
    const StepResult answered = Query(*session.link, session.rx, *FindCommand(id));
    // This holds the state of the most recent query. The loop stops at the first unanswered query,
    // so that query decides the value.
    cancelled = answered.cancelled();
    if (!answered) {
      whole = false;
      break;
    }
    const auto reply = session.rx.ReplyPayload();
    // The first reply is appended before the second, so the file holds the first history followed
    // by the second.
    text.append(reply.begin(), reply.begin() + static_cast<std::ptrdiff_t>(SpeedBytesKept(reply.size(), buffer)));
  }
  // The link is checked after the loop and before Disconnect. A lost link fails the read even when
  // both replies arrived.
  const bool lost = session.link->Lost();
  if (lost) ui.LogMessage(UnpluggedMessage(session, ui.Language()));
  Disconnect(session, ui);
  // Cancellation takes precedence over every other result and skips the failure line.
  if (cancelled) {
    ui.LogMessage(CancelledMessage(ui.Language()));
    return PageOutcome::kCancelled;
  }
  // No bytes, no file: an empty speeds file would only say that nothing came.
  if (!whole) ui.LogMessage("The receiver did not send both speed histories");
  if (!whole || text.empty() || lost || SaveOutputFile(ui, path, text, {false, false}) != SaveOutcome::kSaved) {
    ui.LogMessage(ui.Text(TextId::kFailed));
    return PageOutcome::kFailed;
  }
  ui.LogMessage(ui.Text(TextId::kSucceeded));
  ui.LogMessage(Joined(ui, TextId::kFile, TextId::kCreate));
  ui.LogMessage(path);
  // The saved file is opened in the viewer only after its path is logged.
  ui.RunViewer(path);
  return PageOutcome::kDone;
}

PageOutcome ClearSpeeds(ToolContext& tool, DeviceSession& session, Ui& ui) {
  if (ui.IsBusy()) return PageOutcome::kRefused;
  ui.LogMessage(Joined(ui, TextId::kClear, TextId::kSpeedSprite));
  const CompanionResult max = RunCompanionTool(tool, session, ui, ToolOp::kClearMaxSpeeds, {}, "");
  // A cancelled op 14 returns without running op 15. A failed op 14 logs the failure and skips op
  // 15, and otherwise Ended reports op 15 alone.
  if (max.cancelled) return PageOutcome::kCancelled;
  if (max.code != 0) {
    ui.LogMessage(ui.Text(TextId::kFailed));
    return PageOutcome::kFailed;
  }
  return Ended(ui, RunCompanionTool(tool, session, ui, ToolOp::kClearAverageSpeeds, {}, ""));
}

}  // namespace roamsync
