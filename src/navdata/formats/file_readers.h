#pragma once
// How an upload knows what a file is, and reads it: the first 17 bytes of the file against the
// header of each format that has a reader, in a fixed order (for waypoints: Waypoint+,
// OziExplorer, the comma-separated list).
#include <optional>
#include <string>
#include <string_view>

#include "device/local_time.h"
#include "navdata/formats/format_table.h"
#include "navdata/record_building.h"

namespace roamsync {

// How many leading bytes decide a file's format.
inline constexpr std::size_t kRecognisedBytes = 17;
// Whether the image's first 17 bytes are the header's first 17 characters.
bool StartsWithHeader(std::string_view image, std::string_view header);

enum class FileForm : std::uint8_t { kUnknown, kWaypointPlus, kOzi, kCsv };
// What form a file of the kind is in.
FileForm RecogniseFile(std::string_view image, DataKind kind);

// The waypoints of a waypoint file in any form read; none when the form is not recognised.
std::optional<ReadRecords> ReadWaypointFile(std::string_view image, const LocalTime& now);
// The points of a track file; none when the form is not recognised.
std::optional<ReadRecords> ReadTrackFile(std::string_view image);

// The log line of the lines a reader could not use: "1 line skipped", "3 lines skipped".
std::string SkippedLinesText(int lines);

// The name of a form, for what is shown: "Waypoint+", "OziExplorer", "comma-separated".
std::string_view FormName(FileForm form);

}  // namespace roamsync
