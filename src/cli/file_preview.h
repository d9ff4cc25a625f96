#pragma once
// The file check of the command line: what an upload would send from a file, record by record,
// without a receiver.
#include <optional>
#include <ostream>
#include <string>

#include "cli/terminal_ui.h"
#include "device/local_time.h"
#include "navdata/formats/format_table.h"

namespace roamsync {

struct FilePreviewOptions {
  std::string file;
  std::optional<DataKind> as;  // none: taken from the file's header
  bool json = false;
};

// Reads the file with the upload's own recognition and readers and prints one line per record
// (or one JSON document). Returns the exit status: 1 for a file that cannot be read or whose
// header no reader knows ("File format error!"), or that gives no record.
int RunFilePreview(TerminalUi& ui, const FilePreviewOptions& options, const LocalTime& now, std::ostream& out);

// roamsync convert-bix IN OUT: the receiver's scrambled waypoint image of a waypoint file.
int RunConvertBix(TerminalUi& ui, const std::string& input, const std::string& output, const LocalTime& now);

}  // namespace roamsync
