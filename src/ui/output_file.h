#pragma once
// Writing the files a command produces so that nothing incomplete ever stands under a file's
// final name: a crash, an unplugged receiver, a full disk or a failing converter leaves either
// the finished file or no file (and, for a file that was there before, the old one).
#include <string>
#include <string_view>

#include "ui/ui.h"

namespace roamsync {

// The outcome of a file operation; reason says why it failed, in the system's words.
struct FileResult {
  bool ok = false;
  std::string reason;
  explicit operator bool() const { return ok; }
};

// Writes bytes as path: into a new file beside it, every write checked, flushed to the disk
// and closed, then renamed over path. On any failure the new file is removed and path is as
// it was.
FileResult WriteFileAtomically(const std::string& path, std::string_view bytes);

// For a file that is only needed for a while (another program's input): writes bytes into a
// new file beside path, named as TemporaryNameFor does, and returns that name in temporary.
// Nothing is left when it fails. DiscardFile removes it once it has served.
FileResult WriteTemporaryFile(const std::string& path, std::string_view bytes, std::string& temporary);

// For a file another program writes (a converter's output): a name beside path that is not
// in use, to be moved into place by CommitFile once the program has succeeded.
std::string TemporaryNameFor(const std::string& path);
// Makes a finished temporary file durable and moves it over path; removes it when either fails.
FileResult CommitFile(const std::string& temporary, const std::string& path);
// Removes a temporary file that will not be used (nothing happens when there is none).
void DiscardFile(const std::string& temporary);

// Renames an existing file to the same name with ".BAK" in its own folder, replacing an
// older backup. Succeeds at once when there is no such file.
FileResult BackUpExisting(const std::string& path);

// The overwrite question: true when path does not exist, or when the person answered OK to
// the box that shows the path under the caption " Overwrite ".
bool ConfirmOverwrite(Ui& ui, const std::string& path);

// The log line of a file that could not be written: "File access error <path>: <reason>".
void ReportFileAccessError(Ui& ui, const std::string& path, const std::string& reason);

struct SaveOptions {
  bool ask_before_overwrite = true;  // the overwrite question for an existing file
  bool keep_backup = false;          // the old file becomes <base>.BAK
};
enum class SaveOutcome : std::uint8_t { kSaved, kRefused, kFailed };
// Everything a command does to save one file: the question, the backup, the atomic write,
// and the report of a failure (row 46 with path and reason).
SaveOutcome SaveOutputFile(Ui& ui, const std::string& path, std::string_view bytes, const SaveOptions& options);

}  // namespace roamsync
