/*
 * Holds the single table of file formats and answers lookups on it: by format number, by
 * command-line name, and as a joined list of names. Entries are kept in ascending format-number
 * order. The raw entry has no readers and empty headers. The two waypoint readers are wrapped so
 * both fit the table's common reader signature.
 */
#include "navdata/formats/format_table.h"

#include <algorithm>

#include "navdata/formats/ozi.h"
#include "navdata/formats/raw_records.h"
#include "navdata/formats/waypoint_plus.h"

namespace roamsync {

namespace {
ReadRecords OziWaypointsDatedNow(std::string_view image, const LocalTime& now) { return ReadOziWaypoints(image, now); }
// ReadWaypointPlusWaypoints takes only the image, so the wrapper drops now.
ReadRecords WaypointPlusWaypointsDatedByFile(std::string_view image, const LocalTime&) {
  return ReadWaypointPlusWaypoints(image);
}

constexpr std::array<FileFormat, 3> kFormats = {{
    {TextFormat::kOzi, "ozi", "Oziexplore/GPX/CSV/KLM", {".WPT", ".RTE", ".PLT"}, true, true, true,
     OziWaypointFile, OziRouteFile, OziTrackFile,
     {"OziExplorer Waypoint", "OziExplorer Route", "OziExplorer Track"}, OziWaypointsDatedNow, ReadOziTrack},
    {TextFormat::kWaypointPlus, "wpplus", "Waypoint+ (wp,tk)", {".WP", ".RT", ".TK"}, true, false, false,
     WaypointPlusWaypointFile, WaypointPlusRouteFile, WaypointPlusTrackFile,
     {"Datum,WGS84,WGS84", "", "Datum,WGS84,WGS84"}, WaypointPlusWaypointsDatedByFile, ReadWaypointPlusTrack},
    {TextFormat::kRaw, "raw", "raw records", {".BWP", ".BRT", ".BTK"}, false, true, false,
     RawWaypointFile, RawRouteFile, RawTrackFile, {"", "", ""}, nullptr, nullptr},
}};

// Indexing in FormatOf relies on this order, so an entry placed out of id order fails to compile.
static_assert(std::is_sorted(kFormats.begin(), kFormats.end(),
                             [](const FileFormat& a, const FileFormat& b) { return a.id < b.id; }),
              "the table is indexed by format number");
}  // namespace

std::span<const FileFormat> FileFormats() { return kFormats; }

// The modulo folds an out-of-range number back into the table instead of reading past its end: a
// value of 3 gives entry 0, the OziExplorer format.
const FileFormat& FormatOf(TextFormat id) { return kFormats[static_cast<std::size_t>(id) % kFormats.size()]; }

const FileFormat* FindFormat(std::string_view cli_name) {
  const auto it = std::find_if(kFormats.begin(), kFormats.end(), [cli_name](const FileFormat& f) { return f.cli_name == cli_name; });
  return it == kFormats.end() ? nullptr : &*it;
}

std::string FormatNames() {
  std::string names;
  // A separator goes before every name except the first, giving "ozi|wpplus|raw".
  for (const auto& f : kFormats) names += (names.empty() ? "" : "|") + std::string(f.cli_name);
  return names;
}

}  // namespace roamsync
