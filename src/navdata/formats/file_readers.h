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

// What an upload or a file check says of a file it cannot read as the kind asked for.
inline constexpr std::string_view kFileFormatError = "File format error!";

// How many leading bytes decide a file's format.
inline constexpr std::size_t kRecognisedBytes = 17;
// Whether the image's first 17 bytes are the header's first 17 characters.
bool StartsWithHeader(std::string_view image, std::string_view header);

enum class FileForm : std::uint8_t { kUnknown, kWaypointPlus, kOzi, kCsv, kRaw };
// What form a file of the kind is in. The text headers are tried first; a file none of them
// starts is taken as a raw image of the receiver's records (the download's raw format) when it
// is made of whole 32-byte records and its first record is of the kind: a waypoint (type
// 0x4000), a route header in use (type 0x2000, 0x7E at byte 31), a track point (0x5A 0x7E at
// bytes 30-31).
FileForm RecogniseFile(std::string_view image, DataKind kind);

// The waypoints of a waypoint file in any form read; none when the form is not recognised.
std::optional<ReadRecords> ReadWaypointFile(std::string_view image, const LocalTime& now);
// The points of a track file; none when the form is not recognised.
std::optional<ReadRecords> ReadTrackFile(std::string_view image);
// The routes of a route file, numbers of existing waypoints (OziExplorer, raw); none when the
// form is not recognised.
std::optional<ReadRecords> ReadRouteFileByNumber(std::string_view image);

// A raw image as it stands: its waypoint or track records, up to the kind's capacity (found is
// the whole count).
ReadRecords ReadRawRecords(std::string_view image, std::size_t limit);
// The routes of a raw route image (each a header and the point lists after it), each laid out
// in its own ten records filled up with 0xFF, as the route upload takes them.
ReadRecords ReadRawRoutes(std::string_view image);

// The log line of the lines a reader could not use: "1 line skipped", "3 lines skipped".
std::string SkippedLinesText(int lines);

// The name of a form, for what is shown: "Waypoint+", "OziExplorer", "comma-separated".
std::string_view FormName(FileForm form);

}  // namespace roamsync
