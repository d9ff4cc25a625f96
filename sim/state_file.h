#pragma once
// The simulator's state file: the whole flash, so a second run sees what the first left.
//   0  "RSIMSTAT" (8)   4  version (4, = 1)   12 region count (4)
//   then per region in the receiver's order: size (4), bytes
// A file whose magic, version, count or sizes differ is refused, never half loaded.
#include <string>

#include "flash_memory.h"

namespace roamsync::sim {

// True when the file existed and was loaded; false with *error empty when there is no file,
// false with *error set when it exists but cannot be used.
bool LoadState(const std::string& path, FlashMemory& flash, std::string* error);
// Writes through a temporary file and a rename, so a crash never leaves half a state.
bool SaveState(const std::string& path, const FlashMemory& flash, std::string* error);

}  // namespace roamsync::sim
