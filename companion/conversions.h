#pragma once
// Operations 10 to 13: a logger file, a card log, a waypoint image or a track image into the
// files of the output letters, beside the stem. The text files come from the application's
// own writers; GPX and KML from gpsbabel, fed the same exact input as a download's copies.
#include <string>

#include "command_line.h"
#include "tool_result.h"

namespace roamsync::rsx {

// Runs a conversion. out receives what it prints on standard output when it succeeds: one
// line per file written.
ToolResult RunConversion(const Invocation& invocation, std::string& out);

}  // namespace roamsync::rsx
