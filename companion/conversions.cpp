#include "conversions.h"

#include <vector>

#include "log_files.h"
#include "navdata/formats/nmea.h"
#include "navdata/formats/ozi.h"
#include "navdata/formats/unicsv.h"
#include "navdata/gpsbabel_export.h"
#include "quiet_ui.h"
#include "tool_files.h"
#include "ui/output_file.h"

namespace roamsync::rsx {

namespace {
using Bytes = std::vector<std::uint8_t>;

// The application allows a conversion 30 s; gpsbabel gets most of it, for both copies.
constexpr unsigned kConverterLimitMs = 25000;

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

struct Input {
  Bytes records;
  std::uint32_t serial = 0;  // known only from a logger file's header
};

ToolResult Decode(const Invocation& invocation, const std::string& image, Input& input) {
  std::string why;
  if (invocation.operation == Operation::kConvertLog) {
    DecodedLog log;
    if (!DecodeLog(image, log, why)) {
      return ToolResult::Failure(kFormatError, Quoted(invocation.file) + " is no logger file: " + why);
    }
    input.records = std::move(log.records);
    input.serial = log.header.serial;
    return ToolResult::Success();
  }
  if (!CheckBareRecords(image, why)) {
    const char* kind = invocation.operation == Operation::kConvertWaypoints ? " is no waypoint image: "
                       : invocation.operation == Operation::kConvertTrack   ? " is no track image: "
                                                                            : " is no card log: ";
    return ToolResult::Failure(kFormatError, Quoted(invocation.file) + kind + why);
  }
  input.records.assign(image.begin(), image.end());
  return ToolResult::Success();
}

// The copies gpsbabel makes from the exact input written beside them, which goes again once
// it has served. A copy it fails to make is not left under its name.
ToolResult MakeCopies(DataKind kind, const std::string& exact_input, const std::string& stem,
                      const OutputLetters& letters, std::size_t points, std::string& out) {
  if (!letters.gpx && !letters.kml) return ToolResult::Success();
  ConverterInput input{{}, kExactInputFormat};
  if (const FileResult written = WriteTemporaryFile(stem + ".csv", exact_input, input.path); !written) {
    return ToolResult::Failure(kCreateFileFailed,
                               "cannot write gpsbabel's input beside " + Quoted(stem) + ": " + written.reason);
  }
  QuietUi ui;
  ConverterSettings settings;
  settings.time_limit_ms = kConverterLimitMs;
  const ExportResult made = ExportWithGpsbabel(ui, kind, input, stem, {letters.gpx, letters.kml}, settings, points);
  DiscardFile(input.path);
  for (const auto& copy : made.outputs) out += "Created " + Quoted(copy) + "\n";
  if (!made.ok()) {
    std::string why;
    for (const auto& failure : made.failures) why += (why.empty() ? "" : "; ") + failure;
    return ToolResult::Failure(kConverterFailed, why);
  }
  return ToolResult::Success();
}

ToolResult WriteText(const std::string& path, const std::string& text, std::string& out) {
  if (ToolResult written = WriteOutputFile(path, text); !written.ok()) return written;
  out += "Created " + Quoted(path) + "\n";
  return ToolResult::Success();
}

ToolResult ConvertWaypoints(const Input& input, const std::string& stem, const OutputLetters& letters,
                            std::string& out) {
  // The image holds the receiver's used slots, deleted ones included, as its count does.
  const HeaderFacts facts{input.serial, static_cast<int>(input.records.size() / kLogRecordSize)};
  const WrittenFile wpt = OziWaypointFile(input.records, facts);
  if (letters.wpt) {
    if (ToolResult written = WriteText(stem + ".wpt", wpt.text, out); !written.ok()) return written;
  }
  return MakeCopies(DataKind::kWaypoints, UnicsvWaypoints(input.records, wpt.listed), stem, letters, wpt.points, out);
}

// A log and a track are the same kind of records: positions with their times.
ToolResult ConvertPositions(const Input& input, const std::string& stem, const OutputLetters& letters,
                            std::string& out) {
  const WrittenFile plt = OziTrackFile(input.records, {input.serial, 0});
  if (letters.nmea) {
    std::string nmea;
    FormatNmea(input.records, nmea);
    if (ToolResult written = WriteText(stem + ".nmea", nmea, out); !written.ok()) return written;
  }
  if (letters.plt) {
    if (ToolResult written = WriteText(stem + ".plt", plt.text, out); !written.ok()) return written;
  }
  return MakeCopies(DataKind::kTrack, UnicsvTrack(input.records), stem, letters, plt.points, out);
}
}  // namespace

ToolResult RunConversion(const Invocation& invocation, std::string& out) {
  std::string image;
  if (ToolResult read = ReadInputFile(invocation.file, image); !read.ok()) return read;
  Input input;
  if (ToolResult decoded = Decode(invocation, image, input); !decoded.ok()) return decoded;
  image.clear();
  // The outputs' folder is the stem's: refuse before any file is made when it is not there.
  if (ToolResult usable = CheckOutputFolder(invocation.stem); !usable.ok()) return usable;

  if (invocation.operation == Operation::kConvertWaypoints) {
    return ConvertWaypoints(input, invocation.stem, invocation.letters, out);
  }
  return ConvertPositions(input, invocation.stem, invocation.letters, out);
}

}  // namespace roamsync::rsx
