#pragma once
// "OZI WPT -> BIX": an OziExplorer waypoint file (in the receiver's scrambled variant) or a
// comma-separated list, as the receiver's raw waypoint image.
#include <optional>
#include <string>

#include "device/local_time.h"
#include "ui/ui.h"

namespace roamsync {

// The image of the waypoints in the file at input: none when the file cannot be read or is in
// neither form, or holds no waypoint (then " File  Error " is logged).
std::optional<std::string> ScrambledWaypointImage(Ui& ui, const std::string& input, const LocalTime& now);

// Writes the image of input to output (an existing output becomes output's .BAK in its own
// folder). True when it was written.
bool ConvertToScrambledImage(Ui& ui, const std::string& input, const std::string& output, const LocalTime& now);

}  // namespace roamsync
