#pragma once
// The "Misc" page: files the receiver keeps itself, converted into the chosen outputs beside
// them — waypoint and track memory images and binary card logs by the companion tool, NMEA text
// files by gpsbabel — and a file name picked in the log opened in the desktop's viewer.
#include <optional>
#include <string>

#include "device/device_session.h"
#include "tools/logger.h"
#include "tools/tool_runner.h"
#include "ui/ui.h"

namespace roamsync {

// _WPT.bin (op 12): lists .wpt, .kml, .gpx as chosen and made; " File   Create" only with GPX.
LoggerOutcome ConvertWaypointImage(ToolContext& tool, const DeviceSession& session, Ui& ui,
                                   const LoggerOptions& options, const std::optional<std::string>& file);
// _TRK.bin (op 13): lists .plt, .kml, .gpx, .nmea as chosen and made, then " File   Create".
LoggerOutcome ConvertTrackImage(ToolContext& tool, const DeviceSession& session, Ui& ui, const LoggerOptions& options,
                                const std::optional<std::string>& file);
// .sbn (op 11), or an NMEA text file (.txt, .nmea) through gpsbabel into .gpx, .kml and .plt,
// each run waited for and its exit status checked; lists .plt, .kml, .gpx as chosen and made
// (and .nmea after a card log), then " File   Create".
LoggerOutcome ConvertCardLogOrNmea(ToolContext& tool, const DeviceSession& session, Ui& ui,
                                   const LoggerOptions& options, const std::optional<std::string>& file);

// The kind of a file by its name, as the three buttons take it: "_WPT.bin", "_TRK.bin", a
// card log or NMEA text, an .sbp log; none for anything else.
enum class ConvertibleKind : std::uint8_t { kWaypointImage, kTrackImage, kCardLogOrNmea, kLoggerFile };
std::optional<ConvertibleKind> ConvertibleKindOf(const std::string& path);

// A name selected in the log: opened in the viewer when the file exists, else the box
// "File does not exist![name]". Nothing for an empty selection.
void ViewLoggedFile(Ui& ui, const std::string& selected);

}  // namespace roamsync
