#include "navdata/formats/csv_waypoints.h"

#include <algorithm>
#include <string>

#include "navdata/formats/text_scan.h"

namespace roamsync {

ReadRecords ReadCsvWaypoints(std::string_view image, const LocalTime& now) {
  ReadRecords out;
  Tokenizer lines = NextLine(image);
  if (image.starts_with("Lo")) lines.Next();  // the header line
  while (const auto raw = lines.Next()) {
    if (IsBlank(*raw)) continue;
    std::string line(*raw);  // any length: the line is not copied into a fixed buffer
    std::replace(line.begin(), line.end(), '"', ' ');
    // "%lf,%lf,%s": a number, a comma right after it, a number, a comma, a word.
    std::string_view rest = line;
    std::size_t used = 0;
    const auto longitude = ParseDecimal(rest, &used);
    rest.remove_prefix(longitude ? used : rest.size());
    const bool comma = !rest.empty() && rest.front() == ',';
    if (comma) rest.remove_prefix(1);
    const auto latitude = comma ? ParseDecimal(rest, &used) : std::nullopt;
    if (!longitude || !latitude || !OnEarth(DegreesTimes1e7(*latitude), DegreesTimes1e7(*longitude))) {
      ++out.skipped_lines;
      continue;
    }
    rest.remove_prefix(used);
    std::string_view name;
    if (!rest.empty() && rest.front() == ',') {
      rest.remove_prefix(1);
      const auto start = rest.find_first_not_of(" \t\r\n\v\f");
      if (start != std::string_view::npos) {
        rest.remove_prefix(start);
        name = rest.substr(0, rest.find_first_of(" \t\r\n\v\f"));
      }
    }
    ++out.found;
    if (out.stored() >= kWaypointReadLimit) continue;  // counted: the caller says there are too many
    RecordBuilder r;
    r.Type(kWaypointType);
    r.Marks();
    r.DateTime(now);
    r.Byte(28, kCsvWaypointSymbol);
    r.Name(EncodeDeviceName(CleanWaypointName(name.substr(0, kWaypointNameLimit))));
    r.NameAsWritten(name);
    r.Latitude(DegreesTimes1e7(*latitude));
    r.Longitude(DegreesTimes1e7(*longitude));
    r.AppendTo(out);
  }
  return out;
}

}  // namespace roamsync
