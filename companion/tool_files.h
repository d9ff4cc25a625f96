#pragma once
// Reading the file an operation is given and writing the files it makes. Every file written
// goes through a temporary name beside it and a rename, so a failed run leaves nothing
// half-written under the final name.
#include <string>
#include <string_view>

#include "tool_result.h"

namespace roamsync::rsx {

// No input of ours comes near this; a bigger file is not what it claims to be.
inline constexpr std::size_t kInputLimit = 64 * 1024 * 1024;

// Loads a whole input: kFileError when it cannot be read, kFormatError beyond kInputLimit.
ToolResult ReadInputFile(const std::string& path, std::string& image);

// Before a receiver is asked for anything: whether the output can be made at all (a name is
// given, its folder exists, it is not a folder). kFileError for an empty name,
// kCreateFileFailed otherwise.
ToolResult CheckOutputPath(const std::string& path);

// Whether the folder a path names a file in exists (an empty name is refused as above):
// the check a conversion makes for its stem before any output.
ToolResult CheckOutputFolder(const std::string& path);

// Writes the bytes as path through a temporary file; kCreateFileFailed when that fails.
ToolResult WriteOutputFile(const std::string& path, std::string_view bytes);

}  // namespace roamsync::rsx
