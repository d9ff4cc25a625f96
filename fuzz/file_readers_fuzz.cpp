// Every file reader on arbitrary bytes: the first byte picks the reader, the rest is the file.
// A reader may find nothing, but must not read or write outside what it is given.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "navdata/formats/csv_waypoints.h"
#include "navdata/formats/file_readers.h"
#include "navdata/formats/ozi.h"
#include "navdata/formats/waypoint_plus.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace roamsync;
  if (size == 0) return 0;
  const std::string_view image(reinterpret_cast<const char*>(data + 1), size - 1);
  const LocalTime now{2026, 12, 12, 9, 8, 7};
  std::uint16_t next = 0;
  const AddWaypoint add = [&next](const std::array<std::uint8_t, kRecordSize>&) -> std::optional<std::uint16_t> {
    return next++ % 3 == 2 ? std::nullopt : std::optional<std::uint16_t>(next);
  };
  const SendWaypointText send = [](std::uint16_t, std::string_view text) {
    if (text.size() > 54) __builtin_trap();
  };
  ReadRecords read;
  switch (data[0] % 10) {
    case 0: read = ReadOziWaypoints(image, now); break;
    case 1: read = ReadOziWaypoints(image, now, true); break;
    case 2: read = ReadWaypointPlusWaypoints(image); break;
    case 3: read = ReadCsvWaypoints(image, now); break;
    case 4: read = ReadOziRouteByNumber(image); break;
    case 5: read = ReadOziRouteWithWaypoints(image, now, add, send); break;
    case 6: read = ReadOziTrack(image); break;
    case 7: read = ReadWaypointPlusTrack(image); break;
    case 8: read = ReadRawRoutes(image); break;
    case 9: read = ReadRawRecords(image, kTrackReadLimit); break;
  }
  // What was stored fits the receiver, and whole records only.
  if (read.records.size() % kRecordSize != 0) __builtin_trap();
  if (read.records.size() > kTrackReadLimit * kRecordSize) __builtin_trap();
  // Names kept as written belong to stored records, one each.
  if (!read.names_as_written.empty() && read.names_as_written.size() != read.stored()) __builtin_trap();
  return 0;
}
