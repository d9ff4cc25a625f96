#pragma once
// The data logger: its download into an .sbp file (header and body through the companion tool,
// joined here), its deletion on the receiver, and the conversion of an .sbp file into the chosen
// outputs.
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <utility>
#include <string>

#include "device/device_session.h"
#include "navdata/download.h"
#include "tools/tool_runner.h"
#include "ui/ui.h"

namespace roamsync {

struct LoggerOptions {
  std::string output_folder;  // ends with the platform's separator
  OutputChoices outputs;      // what a conversion makes
};

enum class LoggerOutcome : std::uint8_t {
  kDone,
  kRefused,    // busy, nothing to read, no output chosen, or a dialog cancelled
  kFailed,
  kCancelled,
};

// Download: refused with " Failed " when the last device information counted no log records.
LoggerOutcome DownloadLogger(ToolContext& tool, DeviceSession& session, Ui& ui, const LoggerOptions& options);
// Delete: the device information read (its log count), MID_DELETE_LOG up to three times, then a
// pause of (count / 2 + 10) ms for the receiver to clear its log before the device information
// is read again.
LoggerOutcome DeleteLogger(DeviceSession& session, Ui& ui);
// Convert: an .sbp file chosen in the dialog (or named), into the chosen outputs.
LoggerOutcome ConvertLogger(ToolContext& tool, const DeviceSession& session, Ui& ui, const LoggerOptions& options,
                            const std::optional<std::string>& file);
// The conversion itself: 1 when converted, 0 otherwise; lists the files made.
int ConvertLogFile(ToolContext& tool, const DeviceSession& session, Ui& ui, const LoggerOptions& options,
                   const std::string& path);

// Lists stem + suffix for each chosen output that this run made (written since started): an
// older file of the same name is no result of it.
// Returns how many were listed.
std::size_t ListFilesMade(Ui& ui, const std::string& stem, std::initializer_list<std::pair<bool, const char*>> outputs,
                          std::filesystem::file_time_type started);

// A file's path cut before its own extension when that extension is ext (case as given, or in
// capitals): /t/log.sbp/x.SBP gives /t/log.sbp/x. None when the name does not end so.
std::optional<std::string> OutputStem(const std::string& path, const std::string& ext);

// The pause after a delete for a receiver that held count records.
inline unsigned DeletePauseMs(unsigned count) { return count / 2 + 10; }

// Joins body onto header through a temporary file and a rename; the body is removed only once
// the joined file holds both whole. False (both left as they were) otherwise; why says why.
bool JoinLogFiles(const std::string& header, const std::string& body, std::string* why);

}  // namespace roamsync
