#pragma once
// The "Read" command: copy the receiver's waypoints, routes and track into a dated folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_session.h"
#include "navdata/formats/format_table.h"
#include "navdata/gpsbabel_export.h"
#include "ui/ui.h"

namespace roamsync {

struct OutputChoices {
  bool nmea = true;
  bool gpx = true;
  bool kml = true;
  bool plt = true;  // keep the track file
  bool wpt = true;  // keep the OziExplorer waypoint file
  bool Any() const { return nmea || gpx || kml || plt || wpt; }
};

struct DownloadOptions {
  bool waypoints = true;
  bool routes = true;  // only in a format that offers routes
  bool track = true;
  TextFormat format = TextFormat::kOzi;
  std::optional<std::string> prefix;  // used as typed, when the prefix box is ticked
  bool auto_sequence = true;
  OutputChoices outputs;
  std::string output_folder;  // ends with the platform's separator; made when the run needs it
  ConverterSettings converter;
};

// The run's sequence number, printed "%03d"; kept in memory for the life of the program.
struct SequenceCounter {
  std::uint16_t value = 1;
};

enum class DownloadResult : std::uint8_t {
  kDone = 0,
  kConnectFailed = 1,
  kAborted = 2,          // dated folder not creatable, or overwrite refused
  kOutOfMemory = 4,
  kTrackIncomplete = 5,  // the track could not be read whole or did not verify
  kIncomplete = 6,       // a kind lost records, a file could not be written or a copy not made
  kLinkLost = 7,         // the receiver went away during the run
  kRefused = 8,          // a check of the choices stopped the command before it began
  kCancelled = 9,        // the person stopped the command (Esc, Ctrl-C)
};

struct DownloadReport {
  DownloadResult result = DownloadResult::kDone;
  std::vector<std::string> files;     // every file the run left behind, in the order made
  std::vector<std::string> failures;  // what is missing or wrong, one line each
};

// True when the prefix holds one of the characters a file name cannot take: ;=+<>|"[]\/':*?,
// a control character, or bytes that are not UTF-8.
bool ValidateFilePrefix(std::string_view prefix);

// The longest prefix whose files all keep within the 255 bytes a file name may have: the rest
// of the longest name takes 38 ("N", a serial number of up to ten digits, "_65535",
// "_PLT.NMEA", and the ".part-xxxxxx" of the name it is written under first).
inline constexpr std::size_t kLongestPrefix = 255 - 38;

// Why the command refuses these choices before it starts (the row of its message box): no
// output chosen, a prefix a file name cannot take (or too long), nothing to read. None when
// they are fine.
std::optional<TextId> RefusalOf(const DownloadOptions& options);

// The command: checks the choices (message boxes for no output, a bad prefix, nothing
// selected), logs "Command Execution", runs the download and logs what failed as its last
// lines. Does nothing (kRefused) while the Ui is busy.
DownloadReport ReadCommand(DeviceSession& session, Ui& ui, DownloadOptions options, SequenceCounter& counter);

DownloadReport DownloadNavigationData(DeviceSession& session, Ui& ui, const DownloadOptions& options,
                                      SequenceCounter& counter);

// "_%03d<suffix>" with auto sequence, else the suffix of the format and kind.
std::string SequenceSuffix(TextFormat format, DataKind kind, bool auto_sequence, std::uint16_t sequence);

}  // namespace roamsync
