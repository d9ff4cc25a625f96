#pragma once
// A text file the user brought, loaded whole for the readers.
#include <cstddef>
#include <optional>
#include <string>

#include "ui/ui.h"

namespace roamsync {

inline constexpr std::size_t kFileImageLimit = 4 * 1024 * 1024;

struct FileImage {
  std::string bytes;
  // The file was longer than kFileImageLimit: bytes hold its first lines up to the last line
  // feed within the limit, never a line cut in two.
  bool cut = false;
};

// Loads at most kFileImageLimit bytes of path. A file that cannot be read shows the box
// "File access error [path]" and gives none; a cut file is said in the log.
std::optional<FileImage> ReadWholeFile(Ui& ui, const std::string& path);

}  // namespace roamsync
