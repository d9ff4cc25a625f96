#pragma once
// GPX and KML copies of a written OziExplorer file, made by the real gpsbabel.
#include <string>
#include <vector>

#include "ui/ui.h"

namespace roamsync {

enum class ExportKind : std::uint8_t { kWaypoints, kRoutes, kTrack };

struct ExportChoices {
  bool gpx = true;
  bool kml = true;
};

inline constexpr const char* kConverterProgram = "gpsbabel";
inline constexpr unsigned kConverterTimeLimitMs = 60000;

// Per run: whether the missing converter has been reported yet.
struct ConverterNotice {
  bool missing_reported = false;
};

// The argument vectors of the two conversions of a kind.
std::vector<std::string> GpxArguments(ExportKind kind, const std::string& input, const std::string& output_base);
std::vector<std::string> KmlArguments(ExportKind kind, const std::string& input, const std::string& output_base);

// Starts the chosen conversions of input into output_base + ".gpx" / ".kml", logging the lines
// around each launch, and waits (bounded) until both converters have finished, so the caller
// may delete the input afterwards. Returns the output files that exist afterwards.
std::vector<std::string> ExportWithGpsbabel(Ui& ui, ExportKind kind, const std::string& input,
                                            const std::string& output_base, ExportChoices choices,
                                            ConverterNotice& notice);

}  // namespace roamsync
