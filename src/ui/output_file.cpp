#include "ui/output_file.h"

#include <cerrno>
#include <filesystem>
#include <random>

#include "ui/file_io.h"

namespace roamsync {

namespace {
namespace fs = std::filesystem;
constexpr int kNameAttempts = 16;  // a clash with an existing temporary name is all but impossible

// Six random letters and digits.
std::string RandomSuffix() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device source;
  std::string suffix;
  for (int i = 0; i < 6; ++i) suffix += kLetters[source() % (sizeof(kLetters) - 1)];
  return suffix;
}
}  // namespace

std::string TemporaryNameFor(const std::string& path) {
  // Beside the final file, so the rename never crosses file systems; the name says what it is.
  return path + ".part-" + RandomSuffix();
}

FileResult WriteTemporaryFile(const std::string& path, std::string_view bytes, std::string& temporary) {
  FileResult written;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    temporary = TemporaryNameFor(path);
    written = WriteNewFile(temporary, bytes);
    std::error_code ec;
    if (written || fs::exists(temporary, ec) == false) break;  // only a name clash is retried
  }
  return written;
}

FileResult WriteFileAtomically(const std::string& path, std::string_view bytes) {
  // A rename would put a new regular file in the place of whatever stands there: a link is
  // followed to the file it names, and a device, a folder or a pipe is never replaced.
  std::error_code ec;
  std::string target = path;
  if (fs::is_symlink(path, ec)) {
    const fs::path resolved = fs::weakly_canonical(path, ec);
    if (!ec) target = resolved.string();
  }
  if (fs::is_directory(target, ec)) return {false, "Is a directory"};
  if (fs::exists(target, ec) && !fs::is_regular_file(target, ec)) return {false, "not a regular file"};
  std::string temporary;
  if (FileResult written = WriteTemporaryFile(target, bytes, temporary); !written) return written;
  return CommitFile(temporary, target);
}

FileResult CommitFile(const std::string& temporary, const std::string& path) {
  if (FileResult synced = SyncFile(temporary); !synced) {
    DiscardFile(temporary);
    return synced;
  }
  FileResult moved = ReplaceFile(temporary, path);
  if (!moved) DiscardFile(temporary);
  return moved;
}

void DiscardFile(const std::string& temporary) {
  std::error_code ec;
  fs::remove(temporary, ec);
}

FileResult BackUpExisting(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (!fs::exists(status)) return {true, {}};
  // Only a file is kept as .BAK: a folder of that name is in the way, not an old file.
  if (fs::is_directory(status)) return {false, "a folder of that name is in the way"};
  // In the file's own folder: never the process's current folder.
  fs::path backup(path);
  backup.replace_extension(".BAK");
  return ReplaceFile(path, backup.string());
}

bool ConfirmOverwrite(Ui& ui, const std::string& path) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return true;
  const MessageAnswer answer =
      ui.ShowMessage(path, UiText(TextId::kOverwrite, ui.Language()), MessageButtons::kOkCancel);
  return answer == MessageAnswer::kOk;
}

void ReportFileAccessError(Ui& ui, const std::string& path, const std::string& reason) {
  ui.LogMessage(ui.Text(TextId::kFileAccessError) + path + ": " + reason);
}

SaveOutcome SaveOutputFile(Ui& ui, const std::string& path, std::string_view bytes, const SaveOptions& options) {
  if (options.ask_before_overwrite && !ConfirmOverwrite(ui, path)) return SaveOutcome::kRefused;
  if (options.keep_backup) {
    if (const FileResult backed = BackUpExisting(path); !backed) {
      ReportFileAccessError(ui, path, "cannot keep the old file as .BAK: " + backed.reason);
      return SaveOutcome::kFailed;
    }
  }
  if (const FileResult written = WriteFileAtomically(path, bytes); !written) {
    ReportFileAccessError(ui, path, written.reason);
    return SaveOutcome::kFailed;
  }
  return SaveOutcome::kSaved;
}

}  // namespace roamsync
