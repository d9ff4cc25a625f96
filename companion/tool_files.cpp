/*
 * Loads an operation's input file whole, with a size cap, and checks and writes its output files.
 * CheckOutputFolder and CheckOutputPath can run on their own before a receiver is asked for
 * anything, and WriteOutputFile runs them again before handing the bytes to WriteFileAtomically.
 * Every failure carries an exit code and one line naming the quoted path.
 */
#include "tool_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "ui/output_file.h"

namespace roamsync::rsx {

namespace {
namespace fs = std::filesystem;

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}
}  // namespace

ToolResult ReadInputFile(const std::string& path, std::string& image) {
  if (path.empty()) return ToolResult::Failure(kFileError, "no input file named");
  std::error_code ec;
  // With an error_code this returns false instead of throwing, so a missing path falls through and
  // the open below reports it with errno.
  if (fs::is_directory(path, ec)) return ToolResult::Failure(kFileError, Quoted(path) + " is a folder, not a file");
  std::ifstream in(path, std::ios::binary);
  if (!in) return ToolResult::Failure(kFileError, "cannot read " + Quoted(path) + ": " + std::strerror(errno));
  image.clear();
  char chunk[65536];
  // On the last partial chunk read() fails but gcount() is still above zero, so the tail is
  // appended. The loop ends only when nothing more came.
  while (in.read(chunk, sizeof(chunk)) || in.gcount() > 0) {
    image.append(chunk, static_cast<std::size_t>(in.gcount()));
    // The check runs after each chunk, so at most kInputLimit plus 65536 bytes are held before
    // refusing. The message shows 64 MiB.
    if (image.size() > kInputLimit) {
      return ToolResult::Failure(kFormatError, Quoted(path) + " is larger than any file of its kind (" +
                                                   std::to_string(kInputLimit / (1024 * 1024)) + " MiB)");
    }
  }
  // Reaching end of file sets failbit, not badbit, so only a real read error ends here.
  if (in.bad()) return ToolResult::Failure(kFileError, "cannot read " + Quoted(path) + ": " + std::strerror(errno));
  return ToolResult::Success();
}

ToolResult CheckOutputFolder(const std::string& path) {
  if (path.empty()) return ToolResult::Failure(kFileError, "no output file named");
  std::error_code ec;
  const fs::path parent = fs::path(path).parent_path();
  // A bare name such as "out.bin" has an empty parent, meaning the current folder, and is
  // accepted. An error from is_directory counts as a missing folder.
  if (!parent.empty() && !fs::is_directory(parent, ec)) {
    return ToolResult::Failure(kCreateFileFailed, "cannot create " + Quoted(path) + ": its folder " +
                                                      Quoted(parent.string()) + " does not exist");
  }
  return ToolResult::Success();
}

ToolResult CheckOutputPath(const std::string& path) {
  // The folder check runs first, so an empty name gives kFileError rather than kCreateFileFailed.
  if (ToolResult folder = CheckOutputFolder(path); !folder.ok()) return folder;
  std::error_code ec;
  if (fs::is_directory(path, ec)) {
    return ToolResult::Failure(kCreateFileFailed,
                               "cannot create " + Quoted(path) + ": a folder of that name is in the way");
  }
  return ToolResult::Success();
}

ToolResult WriteOutputFile(const std::string& path, std::string_view bytes) {
  if (const ToolResult usable = CheckOutputPath(path); !usable.ok()) return usable;
  if (const FileResult written = WriteFileAtomically(path, bytes); !written) {
    return ToolResult::Failure(kCreateFileFailed, "cannot write " + Quoted(path) + ": " + written.reason);
  }
  return ToolResult::Success();
}

}  // namespace roamsync::rsx
