#pragma once
// GPX and KML copies of a written OziExplorer file, made by the real gpsbabel. A copy counts
// as made only when gpsbabel exited 0 and wrote it in this run: it writes to a name of its own
// beside the copy, which becomes the copy only then.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "navdata/formats/format_table.h"
#include "ui/ui.h"

namespace roamsync {

struct ExportChoices {
  bool gpx = true;
  bool kml = true;
};

struct ConverterSettings {
  std::string program = "gpsbabel";  // looked up on the search path unless it names a folder
  unsigned time_limit_ms = 60000;    // for all the copies of one file together
};

struct ExportResult {
  std::vector<std::string> outputs;   // the copies made, in the order asked for
  std::vector<std::string> failures;  // one line per copy not made, saying why
  bool timed_out = false;             // a converter had to be stopped at the time limit
  bool ok() const { return failures.empty(); }
};

// What gpsbabel reads: a file and gpsbabel's name for its format with its options.
struct ConverterInput {
  std::string path;
  std::string format = "ozi";
};
// gpsbabel's format for the exact input of the waypoint and track copies (see unicsv.h).
inline constexpr const char* kExactInputFormat = "unicsv,utc=0";

// The argument vectors of the two conversions of a kind.
std::vector<std::string> GpxArguments(const std::string& program, DataKind kind, const ConverterInput& input,
                                      const std::string& output);
std::vector<std::string> KmlArguments(const std::string& program, DataKind kind, const ConverterInput& input,
                                      const std::string& output);

// Starts the chosen conversions of input into output_base + ".gpx" / ".kml" side by side,
// logging the lines around each launch, and waits for both (the window stays alive meanwhile)
// so the caller may delete the input afterwards. A copy is made only when the converter exited
// 0 and the copy is whole: it ends with its closing element and, when points is given (the
// waypoints, route points or track points the input holds), holds that many. A failed conversion is logged
// with what went wrong; its copy is not made and an older file of that name is left alone.
ExportResult ExportWithGpsbabel(Ui& ui, DataKind kind, const ConverterInput& input, const std::string& output_base,
                                ExportChoices choices, const ConverterSettings& settings,
                                std::optional<std::size_t> points = std::nullopt);

// How many points a GPX or KML copy of a kind holds: GPX <wpt>, <rtept> or <trkpt> elements;
// KML coordinate tuples.
std::optional<std::size_t> PointsInCopy(std::string_view text, DataKind kind, bool gpx);

}  // namespace roamsync
