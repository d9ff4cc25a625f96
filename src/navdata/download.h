#pragma once
// The "Read" command: copy the receiver's waypoints, routes and track into a dated folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "device/device_session.h"
#include "navdata/ozi_writer.h"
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
  bool routes = true;  // never in the Waypoint+ format
  bool track = true;
  TextFormat format = TextFormat::kOzi;
  std::optional<std::string> prefix;  // used as typed, when the prefix box is ticked
  bool auto_sequence = true;
  OutputChoices outputs;
  std::string output_folder;  // ends with the platform's separator
};

// The run's sequence number, printed "%03d"; kept in memory for the life of the program.
struct SequenceCounter {
  std::uint16_t value = 1;
};

enum DownloadResult : int {
  kDownloadDone = 0,
  kDownloadConnectFailed = 1,
  kDownloadAborted = 2,       // dated folder not creatable, or overwrite refused
  kDownloadOutOfMemory = 4,
  kDownloadTrackIncomplete = 5,
};

struct DownloadReport {
  int result = kDownloadDone;
  std::vector<std::string> files;  // every file the run left behind, in the order made
};

// True when the prefix holds one of the characters a file name cannot take: ;=+<>|"[]\/':*?
bool ValidateFilePrefix(std::string_view prefix);

// The command: checks the choices (message boxes for no output, a bad prefix, nothing
// selected), logs "Command Execution" and runs the download. Returns the download's result,
// or -1 when a check stopped it (or the Ui is busy).
int ReadCommand(DeviceSession& session, Ui& ui, DownloadOptions options, SequenceCounter& counter,
                DownloadReport* report = nullptr);

DownloadReport DownloadNavigationData(DeviceSession& session, Ui& ui, const DownloadOptions& options,
                                      SequenceCounter& counter);

// The track variant of the memory read: 16 KiB steps dropping to 512 bytes after the first
// failure, 30 failures in all. Returns the bytes read into destination.
std::uint32_t ReadTrackMemory(DeviceSession& session, Ui& ui, std::uint32_t address, std::uint32_t length,
                              std::uint8_t* destination);

// "_%03d<suffix>" with auto sequence, else the suffix; kind 0 waypoints, 1 routes, 2 track.
std::string SequenceSuffix(TextFormat format, int kind, bool auto_sequence, std::uint16_t sequence);

}  // namespace roamsync
