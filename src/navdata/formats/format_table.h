#pragma once
// The file formats of the navigation data, as one table: which format, its name on the command
// line, the suffix of each kind's file, whether gpsbabel reads it, and its writers (readers
// join them with the upload). The download, the command line and the window all read this
// table; nothing else knows what a format looks like.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/local_time.h"

namespace roamsync {

struct ReadRecords;

// The format number the window's format choice carries: 0, 1, 2.
enum class TextFormat : std::uint8_t { kOzi = 0, kWaypointPlus = 1, kRaw = 2 };

// The three kinds of navigation data, in the order the download reads them.
enum class DataKind : std::uint8_t { kWaypoints = 0, kRoutes = 1, kTrack = 2 };
inline constexpr std::array<DataKind, 3> kDataKinds = {DataKind::kWaypoints, DataKind::kRoutes, DataKind::kTrack};

// What a file header says about the receiver.
struct HeaderFacts {
  std::uint32_t serial = 0;  // the receiver's serial number
  int count = 0;             // the receiver's count of the kind (track files take none)
};

// A file's text and which records it holds.
struct WrittenFile {
  std::string text;
  int skipped = 0;                  // records left out: not in use, or out of range
  std::vector<std::size_t> listed;  // byte offsets of the records written as lines, in order
  std::size_t points = 0;           // waypoints, route points or track points written as lines
};

struct FileFormat {
  TextFormat id;
  std::string_view cli_name;                // --format on the command line
  std::string_view window_name;             // the item of the window's format choice
  std::array<std::string_view, 3> suffix;   // per DataKind
  bool in_window;                           // one of the window's format choices
  bool offers_routes;                       // routes can be chosen in this format
  bool gpsbabel_reads;                      // GPX and KML copies are made from its files
  // The whole file of a kind. Waypoint and track records are 32-byte records in order; routes
  // are the route records as received, `routes` routes of up to ten records each, and the
  // downloaded waypoints they refer to.
  WrittenFile (*write_waypoints)(std::span<const std::uint8_t> records, const HeaderFacts& facts);
  WrittenFile (*write_routes)(std::span<const std::uint8_t> records, int routes,
                              std::span<const std::uint8_t> waypoints, const HeaderFacts& facts);
  WrittenFile (*write_track)(std::span<const std::uint8_t> records, const HeaderFacts& facts);
  // What a file of each kind starts with, as an upload recognises it (empty: not recognised).
  std::array<std::string_view, 3> header;
  // The readers (none: the format is not read). Waypoints not dated by the file take now.
  ReadRecords (*read_waypoints)(std::string_view image, const LocalTime& now);
  ReadRecords (*read_track)(std::string_view image);
};

// Every format, in the order of their numbers.
std::span<const FileFormat> FileFormats();
const FileFormat& FormatOf(TextFormat id);
// The format with that command-line name; none for an unknown name.
const FileFormat* FindFormat(std::string_view cli_name);
// The command-line names joined with '|', for help texts and messages.
std::string FormatNames();

}  // namespace roamsync
