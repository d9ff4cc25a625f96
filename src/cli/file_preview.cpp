/*
 * Loads a file the way an upload would, finds its kind and form, decodes its records and prints
 * them as aligned text lines or as one indented JSON report. Recognition tries each data kind in
 * turn, and the kind picks the reader. The reader's ReadRecords result holds fixed-size record
 * bytes, which are walked by index. A route is kRecordsPerRoute records, listed with its waypoint
 * numbers. A waypoint or a track point is one record each, formatted by PointLine or PointJson
 * from the same Record accessors. RunConvertBix writes the scrambled waypoint image.
 */
#include "cli/file_preview.h"

#include <nlohmann/json.hpp>

#include <cstdio>

#include "cli/exit_codes.h"
#include "device/device_info.h"
#include "link/frame.h"
#include "navdata/formats/file_image.h"
#include "navdata/formats/file_readers.h"
#include "navdata/formats/ozi.h"
#include "navdata/formats/text_format.h"
#include "navdata/formats/text_scan.h"
#include "navdata/records.h"
#include "navdata/scrambled_image.h"

namespace roamsync {

namespace {

// A Waypoint+ file says what it holds only in its lines: the mark of its first data line.
DataKind WaypointPlusKind(std::string_view image) {
  // The first line is skipped, and the first field of the second line decides the kind. Example: a
  // second line "TP,…" gives kTrack, while a missing second line gives an empty mark and so
  // kWaypoints.
  Tokenizer lines = NextLine(image);
  lines.Next();
  const auto line = lines.Next();
  const std::string_view mark = line ? NextFieldCr(*line, ',').Next().value_or("") : std::string_view();
  return mark == "TP" || mark == "TrackPoint" ? DataKind::kTrack : DataKind::kWaypoints;
}

// Kinds are tried in the order of kDataKinds, and the first whose recognition is not kUnknown
// wins. A Waypoint+ form is settled by its lines instead, because that form can hold either
// waypoints or a track.
std::optional<DataKind> KindOf(std::string_view image) {
  for (const DataKind kind : kDataKinds) {
    const FileForm form = RecogniseFile(image, kind);
    if (form == FileForm::kWaypointPlus) return WaypointPlusKind(image);
    if (form != FileForm::kUnknown) return kind;
  }
  return std::nullopt;
}

const char* KindName(DataKind kind) {
  switch (kind) {
    case DataKind::kWaypoints: return "waypoints";
    case DataKind::kRoutes: return "routes";
    case DataKind::kTrack: return "track";
  }
  return "";
}

// Two lower-case digits per byte with no separator; {0x0A, 0xFF} gives "0aff".
std::string Hex(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0xF];
  }
  return text;
}

std::string DateTimeText(const Record& r) {
  const RecordDateTime t = r.date_time();
  return ZeroPad(t.year, 4) + "-" + ZeroPad(t.month, 2) + "-" + ZeroPad(t.day, 2) + " " +
         ClockText(t.hour, t.minute, t.second);
}

nlohmann::ordered_json PointJson(const Record& r, bool track) {
  nlohmann::ordered_json point;
  if (!track) point["name"] = r.name(kWaypointNameSize);
  point["latitude"] = Degrees(r.latitude(), 7, 0);
  point["longitude"] = Degrees(r.longitude(), 7, 0);
  point["altitude_ft"] = r.altitude_feet();
  point["date_time"] = DateTimeText(r);
  if (track) {
    // Track records keep easting and northing at bytes 4 and 8. They are loaded unsigned and
    // reinterpreted as signed 32-bit values, so southern or western offsets print negative.
    point["easting"] = static_cast<std::int32_t>(LoadU32(r.bytes() + 4));
    point["northing"] = static_cast<std::int32_t>(LoadU32(r.bytes() + 8));
  } else {
    point["symbol"] = r.symbol();
  }
  point["hex"] = Hex(r.bytes(), kRecordSize);
  return point;
}

std::string PointLine(std::size_t index, const Record& r, bool track) {
  // The entry number counts from 1 and is right-aligned in 5 columns.
  std::string line = PadLeft(static_cast<long long>(index + 1), 5) + "  ";
  // Pads the name to a fixed column with 7 minus its length, capped at 6. A 3-character name gets
  // 4 spaces, and any name of 6 or more characters gets one.
  if (!track) line += r.name(kWaypointNameSize) + std::string(7 - std::min<std::size_t>(r.name(kWaypointNameSize).size(), 6), ' ');
  line += Degrees(r.latitude(), 7, 11) + " " + Degrees(r.longitude(), 7, 12) + "  " +
          PadLeft(r.altitude_feet(), 6) + " ft  " + DateTimeText(r);
  if (track) {
    line += "  E " + std::to_string(static_cast<std::int32_t>(LoadU32(r.bytes() + 4))) + "  N " +
            std::to_string(static_cast<std::int32_t>(LoadU32(r.bytes() + 8)));
  } else {
    line += "  symbol " + std::to_string(r.symbol());
  }
  return line;
}
}  // namespace

int RunFilePreview(TerminalUi& ui, const FilePreviewOptions& options, const LocalTime& now, std::ostream& out) {
  const std::optional<FileImage> image = ReadWholeFile(ui, options.file);
  if (!image) return exit_code::kFailed;
  // --as overrides only the kind. The form is still recognised for that kind, so a forced kind
  // that does not match the file gives kUnknown and the format error.
  const std::optional<DataKind> kind = options.as ? options.as : KindOf(image->bytes);
  const FileForm form = kind ? RecogniseFile(image->bytes, *kind) : FileForm::kUnknown;
  std::optional<ReadRecords> read;
  if (form != FileForm::kUnknown) {
    switch (*kind) {
      case DataKind::kWaypoints: read = ReadWaypointFile(image->bytes, now); break;
      case DataKind::kRoutes: read = ReadRouteFileByNumber(image->bytes); break;
      case DataKind::kTrack: read = ReadTrackFile(image->bytes); break;
    }
  }
  // A file no reader knows, one the reader rejected, and one that gives no record all end the same
  // way: the format-error message and exit 1.
  if (!read || read->rejected || read->records.empty()) {
    ui.LogMessage(std::string(kFileFormatError));
    return exit_code::kFailed;
  }
  const bool routes = *kind == DataKind::kRoutes;
  const bool track = *kind == DataKind::kTrack;
  // stored counts entries of the kind, with route records grouped by kRecordsPerRoute. step is the
  // byte stride of one entry, so entry i starts at i * step.
  const std::size_t stored = read->stored(routes ? kRecordsPerRoute : 1);
  const std::size_t step = routes ? kRecordsPerRoute * kRecordSize : kRecordSize;

  nlohmann::ordered_json report;
  report["file"] = options.file;
  report["form"] = FormName(form);
  report["kind"] = KindName(*kind);
  report["found"] = read->found;
  report["stored"] = stored;
  report["skipped_lines"] = read->skipped_lines;
  report["cut"] = image->cut;
  // A reference into the report, so records appended below end up in the dumped JSON. Since the
  // key is added after the counters, ordered_json keeps it last.
  nlohmann::ordered_json& items = report["records"] = nlohmann::ordered_json::array();
  if (!options.json) {
    out << options.file << ": " << FormName(form) << " " << KindName(*kind) << ", " << stored << " of " << read->found
        << " stored\n";
  }
  for (std::size_t i = 0; i < stored; ++i) {
    const std::uint8_t* at = read->records.data() + i * step;
    if (routes) {
      const std::vector<std::uint16_t> points = WalkRoute({at, kRecordsPerRoute * kRecordSize});
      nlohmann::ordered_json route;
      route["name"] = Record(at).name(kRouteNameSize);
      route["waypoint_numbers"] = points;  // the receiver's numbers, counted from 0
      route["hex"] = Hex(at, kRecordsPerRoute * kRecordSize);
      if (!options.json) {
        out << PadLeft(static_cast<long long>(i + 1), 5) << "  " << Record(at).name(kRouteNameSize) << ": "
            << points.size() << " points, waypoints";
        for (const std::uint16_t p : points) out << ' ' << p + 1;  // as files and lists show them
        out << '\n';
      }
      items.push_back(std::move(route));
    } else {
      if (!options.json) out << PointLine(i, Record(at), track) << '\n';
      items.push_back(PointJson(Record(at), track));
    }
  }
  if (options.json) {
    out << report.dump(2) << '\n';
  } else {
    if (read->skipped_lines > 0) out << SkippedLinesText(read->skipped_lines) << '\n';
    // What one receiver holds of the kind, whatever the reader could take.
    const std::size_t capacity = routes  ? static_cast<std::size_t>(kRouteCapacity)
                                 : track ? static_cast<std::size_t>(kTrackCapacity)
                                         : static_cast<std::size_t>(kWaypointCapacity);
    // Only a count above the capacity is reported; the JSON report carries found and stored
    // instead.
    if (read->found > capacity) {
      out << "The file holds " << read->found << " " << KindName(*kind) << "; a receiver takes " << capacity << '\n';
    }
  }
  return exit_code::kOk;
}

int RunConvertBix(TerminalUi& ui, const std::string& input, const std::string& output, const LocalTime& now) {
  // The output path is logged only when the conversion succeeded.
  if (!ConvertToScrambledImage(ui, input, output, now)) return exit_code::kFailed;
  ui.LogMessage(output);
  return exit_code::kOk;
}

}  // namespace roamsync
