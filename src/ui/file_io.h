#pragma once
// The platform's part of writing files safely: a new file written and made durable, and a
// rename that replaces its target.
#include <string>
#include <string_view>

#include "ui/output_file.h"

namespace roamsync {

// Creates path, which must not exist yet, writes every byte, flushes it to the disk and
// closes it, checking each step. A failure leaves path removed.
FileResult WriteNewFile(const std::string& path, std::string_view bytes);
// Makes sure a file another program wrote is on the disk (a full disk may only show then).
FileResult SyncFile(const std::string& path);
// Renames from to to, replacing to when it exists.
FileResult ReplaceFile(const std::string& from, const std::string& to);

}  // namespace roamsync
