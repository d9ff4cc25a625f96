// The file readers: what each line of each form puts into the receiver's records, the quirks
// that decide what the receiver gets, and the lines that cannot be used.
#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

#include <fstream>

#include "link/frame.h"
#include "navdata/formats/csv_waypoints.h"
#include "navdata/formats/file_image.h"
#include "navdata/formats/file_readers.h"
#include "navdata/formats/ozi.h"
#include "navdata/formats/text_scan.h"
#include "navdata/formats/waypoint_plus.h"
#include "navdata/record_building.h"
#include "navdata/records.h"
#include "support/scripted_ui.h"
#include "support/sim_process.h"

namespace roamsync {
namespace {

// The local time that readers stamp on waypoints whose line carries no date. Its year and second
// are checked on the records.
const LocalTime kNow{2026, 12, 12, 9, 8, 7};
// The header's "Total waypoints: 3" is not held to: files with one or two points use the same
// header.
const std::string kOziWaypointHeader =
    "OziExplorer Waypoint File Version 1.0\r\nWGS 84\r\nReserved 2,Device N00012345,Total waypoints:  3\r\nReserved 3\r\n";
const std::string kOziRouteHeader =
    "OziExplorer Route File Version 2.1 \r\nWGS 84\r\nReserved 1 \r\nReserved 2,Device N00012345,Total routes:1 \r\n";
// The fifth line describes the track. Each test appends its own count line, and the count is not
// followed: "0" precedes 8193 points below.
const std::string kOziTrackHeader =
    "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in feet,UTC \r\nDevice N00012345,Track \r\n"
    "0,2,255,GPS Track 0 ,0,0,2,8421376\r\n";

// Builds one waypoint line. The symbol is the sixth comma-separated field and the altitude the
// fifteenth, followed by further fixed fields and a CRLF.
std::string OziWaypointLine(const std::string& name, const std::string& lat, const std::string& lon, int symbol,
                            const std::string& altitude) {
  return "  1," + name + "," + lat + "," + lon + ",0," + std::to_string(symbol) + ",1,0,0,65535,, 0, 0,0," + altitude +
         ",6,0,17,0,10.0,2,,, \r\n";
}

// Views the i-th block of kRecordSize bytes in the reader's output as a Record.
Record At(const ReadRecords& read, std::size_t i) { return Record(read.records.data() + i * kRecordSize); }

// The result is degrees times 1e7. DM packs minutes after the point, so 22.3012345 is 22 +
// 30.12345/60 = 22.5020575. DMS packs minutes then seconds, so 22.304515 is 22 + 30/60 +
// 45.15/3600 = 22.51254166…, which gives 225125416.
TEST(ParseCoordinate, FormsSignsAndRounding) {
  struct Case {
    const char* text;
    CoordinateForm form;
    std::int32_t expected;
  } cases[] = {
      {"22.1234567", CoordinateForm::kD, 221234567},       // the appended 5 rounds the seventh decimal
      {" -22.1234567", CoordinateForm::kD, -221234567},
      {"22.12345678", CoordinateForm::kD, 221234567},      // more decimals: truncated after the 5
      {"22.1", CoordinateForm::kD, 221000000},             // not 22.15
      {"22", CoordinateForm::kD, 220000000},               // not 225
      {"-22.3012345", CoordinateForm::kDM, -225020575},    // -(22 + 30.12345/60)
      {"22.3012345", CoordinateForm::kDM, 225020575},
      {"-0.3000000", CoordinateForm::kDM, -5000000},       // the sign of a value above -1 is kept
      {"22.304515", CoordinateForm::kDMS, 225125416},      // 22 30' 45.15"
      {"-0.000030", CoordinateForm::kDMS, -833},           // 0.3" south
      {"999", CoordinateForm::kD, 2147483647},             // held at the end of the range
      {"x", CoordinateForm::kD, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseCoordinate(c.text, c.form), c.expected) << c.text;
  // The same text gives 221234567 from ParseCoordinate but one less here. The Ozi readers below
  // produce the lower value and the Waypoint+ readers the rounded one.
  EXPECT_EQ(DegreesTimes1e7("22.1234567"), 221234566) << "OziExplorer's plain conversion truncates the nearest double";
}

// "-" and "%" become blanks. Encoding upper-cases the name and counts the four changed letters a,
// b, c, x. An empty name becomes NULL, and a non-ASCII byte and a dot also become blanks.
TEST(DeviceNames, CleanStripAndEncode) {
  EXPECT_EQ(CleanWaypointName("ab-c%x"), "ab c x");
  EXPECT_EQ(StripLeading("  AB ", ' '), "AB ");
  int changed = 0;
  EXPECT_EQ(EncodeDeviceName("ab c x", &changed), "AB C X");
  EXPECT_EQ(changed, 4);
  EXPECT_EQ(EncodeDeviceName(""), "NULL");
  EXPECT_EQ(EncodeDeviceName("A\xe9.1 "), "A  1 ") << "trailing blanks are kept";
}

// Lines split at \n only, so the \r stays on "one". The field tokenizer keeps empty fields and
// drops the \r that ends the last one.
TEST(Tokenizer, ALastPieceWithoutItsDelimiterIsKept) {
  Tokenizer lines = NextLine("one\r\ntwo\nthree");
  EXPECT_EQ(lines.Next(), "one\r");
  EXPECT_EQ(lines.Next(), "two");
  EXPECT_EQ(lines.Next(), "three");
  EXPECT_EQ(lines.Next(), std::nullopt);
  Tokenizer fields = NextFieldCr("WP,D,,HOME\r", ',');
  EXPECT_EQ(fields.Next(), "WP");
  EXPECT_EQ(fields.Next(), "D");
  EXPECT_EQ(fields.Next(), "");
  EXPECT_EQ(fields.Next(), "HOME");
  EXPECT_EQ(fields.Next(), std::nullopt);
}

// The second line has an empty name, a symbol of 300 and a longitude of -0.0000001. "no comma
// here" and the line whose latitude is "north" are the two lines that give nothing.
TEST(ReadOziWaypoints, FieldsNamesAndLinesThatGiveNothing) {
  const std::string file = kOziWaypointHeader + OziWaypointLine("  ab-c%x9", "22.1234567", "120.7654321", 7, "-777") +
                           OziWaypointLine("", "-5.5", "-0.0000001", 300, "-10") + "no comma here\r\n" +
                           OziWaypointLine("BAD", "north", "1.0", 0, "5") +
                           "  4,LAST,1.5,2.5,0,3,1,0,0,65535,, 0, 0,0,42";  // no line feed, no trailing field
  const ReadRecords read = ReadOziWaypoints(file, kNow);
  ASSERT_EQ(read.stored(), 3u);
  EXPECT_EQ(read.found, 3u);
  EXPECT_EQ(read.skipped_lines, 2) << "the line without a comma and the one without a latitude";
  // "  ab-c%x9" loses its leading blanks, has - and % turned into blanks, is upper-cased and keeps
  // six characters.
  EXPECT_EQ(At(read, 0).name(kWaypointNameSize), "AB C X");
  EXPECT_EQ(At(read, 0).latitude(), 221234566);
  EXPECT_EQ(At(read, 0).longitude(), DegreesTimes1e7("120.7654321"));
  EXPECT_EQ(At(read, 0).altitude_feet(), 0) << "-777 is no altitude";
  EXPECT_EQ(At(read, 0).symbol(), 7);
  EXPECT_EQ(At(read, 0).type(), 0x4000);
  EXPECT_EQ(At(read, 0).mark(), 0x5A);
  EXPECT_TRUE(At(read, 0).in_use());
  EXPECT_EQ(At(read, 0).date_time().year, 2026) << "dated now";
  EXPECT_EQ(At(read, 0).date_time().second, 7);
  // An empty Ozi name gives Z here, whereas the CSV reader below gives NULL for a missing name.
  EXPECT_EQ(At(read, 1).name(kWaypointNameSize), "Z");
  EXPECT_EQ(At(read, 1).latitude(), -55000000);
  EXPECT_EQ(At(read, 1).longitude(), -1);
  EXPECT_EQ(At(read, 1).altitude_feet(), -10);
  // Only the low byte of the symbol is kept: 300 & 0xFF is 44.
  EXPECT_EQ(At(read, 1).symbol(), 300 & 0xFF);
  EXPECT_EQ(At(read, 2).name(kWaypointNameSize), "LAST") << "the last line is read without its line feed";
  EXPECT_EQ(At(read, 2).altitude_feet(), 42);

  // A line holding only \n ends the reading. The one waypoint line after it is counted as skipped.
  const ReadRecords ended = ReadOziWaypoints(kOziWaypointHeader + OziWaypointLine("A", "1", "2", 0, "0") + "\n" +
                                                 OziWaypointLine("B", "1", "2", 0, "0"),
                                             kNow);
  EXPECT_EQ(ended.stored(), 1u) << "an empty line ends the reading";
  EXPECT_EQ(ended.skipped_lines, 1) << "and what follows it is said";
}

// The third argument selects the scrambled form, which marks records with type 0x4800 instead of
// 0x4000.
TEST(ReadOziWaypoints, ScrambledVariant) {
  const ReadRecords read = ReadOziWaypoints(kOziWaypointHeader + OziWaypointLine("A", "1", "120.7654321", 0, "0"), kNow, true);
  ASSERT_EQ(read.stored(), 1u);
  EXPECT_EQ(At(read, 0).type(), 0x4800);
  const auto plain = static_cast<std::uint32_t>(DegreesTimes1e7("120.7654321"));
  const std::uint32_t low = plain & 0xFF;
  // The longitude's low byte is XORed into each of the three bytes above it. For a low byte of
  // 0x41 the mask would be 0x41414100.
  EXPECT_EQ(static_cast<std::uint32_t>(At(read, 0).longitude()), plain ^ (low * 0x01010100u));
  EXPECT_EQ(static_cast<std::uint32_t>(At(read, 0).longitude()) & 0xFF, low) << "the lowest byte stays";
}

// The header line is passed over. "oops,1" is the one skipped line, the blank CRLF line is neither
// stored nor counted, and "3,4" after it is still read.
TEST(ReadCsvWaypoints, TheExampleAndLongLines) {
  const std::string long_name_line = "1.5,2.5,\"" + std::string(80, 'q') + "\"\n";
  const ReadRecords read = ReadCsvWaypoints(
      "Longitude,Latitude,Name\r\n-122.0840575,37.4219999,\"Home base\"\r\n" + long_name_line + "oops,1\r\n\r\n3,4", kNow);
  ASSERT_EQ(read.stored(), 3u);
  EXPECT_EQ(read.skipped_lines, 1);
  EXPECT_EQ(At(read, 0).latitude(), 374219999);
  EXPECT_EQ(At(read, 0).longitude(), -1220840575);
  EXPECT_EQ(At(read, 0).name(kWaypointNameSize), "HOME");
  // Records from this reader get symbol 37.
  EXPECT_EQ(At(read, 0).symbol(), 37);
  EXPECT_EQ(At(read, 1).name(kWaypointNameSize), "QQQQQQ") << "a line of 64 characters or more is read";
  EXPECT_EQ(At(read, 2).name(kWaypointNameSize), "NULL") << "no name";
}

// Lines may start with WP or Waypoint. The third line has the unknown form X and unreadable date
// and time fields.
TEST(ReadWaypointPlusWaypoints, DatesCommentsAndRejectedFiles) {
  const std::string header = "Datum,WGS84,WGS84,0,0,0,0,0\r\n";
  const ReadRecords read = ReadWaypointPlusWaypoints(
      header + "WP,D,HOME, 22.1234567,120.7654321,05/17/2010, 08:30:00,05/17/2010 08:30 num:  1, alt:100ft \r\n" +
      "Waypoint,DM,old,-22.3012345,120.3000000,05/17/99, 01:02:03,12/24/1999 18:45 num:7, alt:-20ft\r\n" +
      "WP,X,SAME,22.3000000,120.3000000,bad,bad\r\n");
  ASSERT_EQ(read.stored(), 3u);
  const RecordDateTime d0 = At(read, 0).date_time();
  EXPECT_EQ(At(read, 0).latitude(), 221234567) << "form D rounds the seventh decimal";
  EXPECT_EQ(d0.year - 2000, 10);
  EXPECT_EQ(d0.month, 5);
  EXPECT_EQ(d0.day, 17);
  EXPECT_EQ(d0.hour, 8);
  EXPECT_EQ(d0.minute, 30);
  EXPECT_EQ(At(read, 0).altitude_feet(), 0);
  EXPECT_EQ(At(read, 1).latitude(), -225020575);
  const RecordDateTime d1 = At(read, 1).date_time();
  EXPECT_EQ(d1.year - 2000, 0) << "a year below 2001";
  // Month, day, hour and minute come from the date in the comment field, while the second, 3,
  // still comes from the time field 01:02:03.
  EXPECT_EQ(d1.month, 12) << "from the comment";
  EXPECT_EQ(d1.day, 24);
  EXPECT_EQ(d1.hour, 18);
  EXPECT_EQ(d1.minute, 45);
  EXPECT_EQ(d1.second, 3);
  EXPECT_EQ(At(read, 1).altitude_feet(), 0) << "the comment field ends at its comma, before the altitude";
  // The last form seen was DM, so 22.3000000 reads as 22 degrees 30 minutes, which is 22.5 and
  // gives 225000000.
  EXPECT_EQ(At(read, 2).latitude(), 225000000) << "an unknown form keeps the one before: 22 30.0000 DM";
  EXPECT_EQ(At(read, 2).date_time().month, 12) << "a date that does not scan keeps the one before";

  // A line with any other mark, or one holding only \r, rejects the whole file and leaves no
  // records.
  struct Rejected {
    const char* legend;
    std::string file;
  } rejected[] = {
      {"a line with another mark", header + "WP,D,A,1,2,01/01/2010,00:00:00\r\nRP,D,A,1,2\r\n"},
      {"a line holding only a carriage return", header + "WP,D,A,1,2,01/01/2010,00:00:00\r\n\r\n"},
  };
  for (const auto& c : rejected) {
    const ReadRecords r = ReadWaypointPlusWaypoints(c.file);
    EXPECT_TRUE(r.rejected) << c.legend;
    EXPECT_TRUE(r.records.empty()) << c.legend;
  }
  // By contrast, \n\n ends the reading quietly: the first point is kept and the TP line is never
  // read.
  EXPECT_EQ(ReadWaypointPlusWaypoints(header + "WP,D,A,1,2,01/01/2010,00:00:00\n\nTP,D,1,2").stored(), 1u)
      << "a completely empty line ends the reading";
}

// Route r is named "trip-r long name". Its p-th point refers to file waypoint number p + 10.
std::string RouteFile(const std::vector<int>& points_per_route) {
  std::string file = kOziRouteHeader;
  int route = 1;
  for (const int points : points_per_route) {
    file += "R,  " + std::to_string(route) + ",trip-" + std::to_string(route) + " long name,GPS ROUTE,16711680\r\n";
    for (int p = 1; p <= points; ++p) {
      file += "W,  " + std::to_string(route) + ",  " + std::to_string(p) + ", " + std::to_string(p + 10) +
              ",WP,22.1,120.1,0.0000000,0,1,0,0,65535,,0,0\r\n";
    }
    ++route;
  }
  return file;
}

TEST(ReadOziRouteByNumber, PointListsAndTheirMarks) {
  // A route occupies kRecordsPerRoute records: a header record, then nine point lists. Each list
  // holds a 2-byte type and fourteen 2-byte entries at bytes 2–29, with a mark at byte 30. The end
  // of the points is a 0xFFFF entry, so the 126 slots hold at most 125 points. For example, 14
  // points fill list 1, leaving the terminator as entry 0 of list 2.
  struct Case {
    int points;
    std::size_t lists;          // point-list records used
    std::size_t terminator_at;  // entry index of the 0xFFFF within the last list
    int skipped;
  } cases[] = {{1, 1, 1, 0}, {13, 1, 13, 0}, {14, 2, 0, 0}, {125, 9, 13, 0}, {126, 9, 13, 1}};
  for (const auto& c : cases) {
    const ReadRecords read = ReadOziRouteByNumber(RouteFile({c.points}));
    ASSERT_EQ(read.stored(kRecordsPerRoute), 1u) << c.points;
    EXPECT_EQ(read.skipped_lines, c.skipped) << c.points << ": the 126th point is said, not taken";
    const std::uint8_t* route = read.records.data();
    EXPECT_EQ(LoadU16(route), 0x2000);
    EXPECT_EQ(route[2], 0xFF);
    EXPECT_EQ(Record(route).name(kRouteNameSize), "TRIP 1 LONG ") << "twelve characters, encoded";
    EXPECT_EQ(route[30], 0x7B);
    // Every list in use carries type 0x2010 and mark 0x7C, except the last one used, which carries
    // 0x7D.
    for (std::size_t list = 1; list <= 9; ++list) {
      const std::uint8_t* r = route + list * kRecordSize;
      if (list > c.lists) {
        EXPECT_EQ(LoadU16(r), 0xFFFF) << c.points << ": unused records stay 0xFF";
        continue;
      }
      EXPECT_EQ(LoadU16(r), 0x2010);
      EXPECT_EQ(r[30], list == c.lists ? 0x7D : 0x7C) << c.points << " list " << list;
    }
    // Entry i of a list sits at byte 2 + 2·i, so this reads the terminator's slot in the last list
    // used.
    EXPECT_EQ(LoadU16(route + c.lists * kRecordSize + 2 + 2 * c.terminator_at), 0xFFFF) << c.points;
    const auto points = WalkRoute({route, kRecordsPerRoute * kRecordSize});
    ASSERT_EQ(points.size(), std::min<std::size_t>(c.points, 125)) << c.points;
    // The number stored is one below the file's number.
    EXPECT_EQ(points.front(), 10) << "file number 11 is the receiver's waypoint 10";
  }
  // The middle route has no points and is not stored, leaving two of the three.
  EXPECT_EQ(ReadOziRouteByNumber(RouteFile({3, 0, 2})).stored(kRecordsPerRoute), 2u) << "a route without points";
}

TEST(ReadOziRouteWithWaypoints, AddsEachPointAndSendsItsText) {
  const std::string file = kOziRouteHeader + "R,  1,TRIP,GPS ROUTE,16711680\r\n" +
                           "W,  1,  1,  5,home,22.1234567,120.7654321,0.0000000,4,1,0,0,65535,front door,0,0\r\n" +
                           "W,  1,  2,  6,gate,22.2,120.8,0.0000000,5,1,0,0,65535,,0,0\r\n";
  std::vector<std::array<std::uint8_t, kRecordSize>> added;
  std::vector<std::pair<std::uint16_t, std::string>> texts;
  // The first callback stores a waypoint and returns its receiver number, or nullopt if refused.
  // The second receives that number together with a non-empty comment.
  const ReadRecords read = ReadOziRouteWithWaypoints(
      file, kNow,
      [&](const std::array<std::uint8_t, kRecordSize>& record) -> std::optional<std::uint16_t> {
        added.push_back(record);
        if (added.size() == 2) return std::nullopt;  // the receiver refused the second
        return static_cast<std::uint16_t>(40 + added.size());
      },
      [&](std::uint16_t number, std::string_view text) { texts.emplace_back(number, text); });
  ASSERT_EQ(added.size(), 2u);
  EXPECT_EQ(Record(added[0].data()).name(kWaypointNameSize), "HOME");
  EXPECT_EQ(Record(added[0].data()).latitude(), 221234566);
  EXPECT_EQ(Record(added[0].data()).symbol(), 4);
  ASSERT_EQ(texts.size(), 1u);
  // Only "front door" is sent, for the number 41 that the first callback returned. The gate's
  // comment is empty.
  EXPECT_EQ(texts[0], std::make_pair(std::uint16_t{41}, std::string("front door")));
  ASSERT_EQ(read.stored(kRecordsPerRoute), 1u);
  EXPECT_EQ(WalkRoute({read.records.data(), read.records.size()}), (std::vector<std::uint16_t>{41}))
      << "the refused point refers to 0xFFFF, which ends its list";
}

// A track line: latitude, longitude, a flag of 1, altitude 100 feet, the day-number date, then two
// unused fields.
std::string PltLine(const std::string& date) { return "  22.123457,120.765432, 1,     100, " + date + ", x, y\r\n"; }

// The fraction of a day number is the time of day. .9999965 is 23:59:59.700, which rounds up to
// midnight and so into 1 January 2011.
TEST(ReadOziTrack, TimesRoundingProjectionAndCounts) {
  // 40543.5000075 is 31 December 2010 12:00:00.648; 12:00:00.650 is .50000752; 23:59:59.700 is .9999965.
  const std::string file = kOziTrackHeader + "4       \r\n" + PltLine("40543.5000076") + PltLine("40543.9999965") +
                           PltLine("") + "garbage line\r\n" + PltLine("40543.25");
  const ReadRecords read = ReadOziTrack(file);
  ASSERT_EQ(read.stored(), 4u);
  EXPECT_EQ(read.skipped_lines, 1);
  const RecordDateTime t0 = At(read, 0).date_time();
  // 0.0000076 of a day is about 657 ms, so the time rounds to 12:00:01.
  EXPECT_EQ(t0.hour * 3600 + t0.minute * 60 + t0.second, 12 * 3600 + 1) << "650 ms rounds up a second";
  const RecordDateTime t1 = At(read, 1).date_time();
  EXPECT_EQ(std::make_tuple(t1.year, t1.month, t1.day, t1.hour, t1.minute, t1.second),
            std::make_tuple(2011, 1, 1, 0, 0, 0))
      << "the rounding carries into the minute, hour, day and year";
  const RecordDateTime t2 = At(read, 2).date_time();
  // An empty date gives midnight on 1 January 2000.
  EXPECT_EQ(std::make_tuple(t2.year, t2.month, t2.day, t2.hour), std::make_tuple(2000, 1, 1, 0)) << "empty date";
  EXPECT_EQ(At(read, 0).speed(), 31);
  EXPECT_EQ(At(read, 0).altitude_feet(), 100);
  EXPECT_EQ(At(read, 0).latitude(), DegreesTimes1e7("22.123457"));
  // The first point fixes L0 = 120: the point lies 0.765 degrees east of it, 2.235 west of 123.
  EXPECT_EQ(static_cast<std::int32_t>(LoadU32(At(read, 0).bytes() + 4)), 269504);
  EXPECT_EQ(static_cast<std::int32_t>(LoadU32(At(read, 0).bytes() + 8)), 2448185);

  // A receiver holds 8192 track points. The 8193rd is counted in found but is not stored.
  std::string many = kOziTrackHeader + "0\r\n";
  for (int i = 0; i < 8193; ++i) many += PltLine("40543.25");
  const ReadRecords full = ReadOziTrack(many);
  EXPECT_EQ(full.found, 8193u) << "more than a receiver holds is said";
  EXPECT_EQ(full.stored(), 8192u);
}

// Lines may start with TP or TrackPoint. A year of 1999 is held at 2000, as for waypoints.
TEST(ReadWaypointPlusTrack, PointsAndRejectedFiles) {
  const std::string header = "Datum,WGS84,WGS84,0,0,0,0,0\r\n";
  const ReadRecords read = ReadWaypointPlusTrack(header + "TP,D,22.1234567,120.7654321,12/31/2010,08:30:00,1 \r\n" +
                                                 "TrackPoint,D,22.2,120.8,12/31/1999,08:30:05,0");
  ASSERT_EQ(read.stored(), 2u);
  EXPECT_EQ(At(read, 0).latitude(), 221234567);
  EXPECT_EQ(At(read, 0).speed(), 0);
  EXPECT_EQ(At(read, 0).date_time().year, 2010);
  EXPECT_EQ(At(read, 1).date_time().year, 2000) << "a year below 2001 gives the year byte 0";
  EXPECT_EQ(At(read, 1).date_time().second, 5);
  // One line with an unknown mark rejects the file, taking the valid TP line before it with it.
  const ReadRecords bad = ReadWaypointPlusTrack(header + "TP,D,22,120,12/31/2010,08:30:00,1\r\nXX,D,22,120\r\n");
  EXPECT_TRUE(bad.rejected);
  EXPECT_EQ(bad.stored(), 0u);
}

// Only the first seventeen bytes are compared, and they must match a form of the kind requested.
// "Datum,WGS84,WGS84" is exactly seventeen bytes; sixteen bytes or the wrong kind give kUnknown.
TEST(RecogniseFile, TheFirstSeventeenBytes) {
  struct Case {
    const char* image;
    DataKind kind;
    FileForm form;
  } cases[] = {
      {"Datum,WGS84,WGS84,0,0,0,0,0\r\n", DataKind::kWaypoints, FileForm::kWaypointPlus},
      {"OziExplorer Waypoint File", DataKind::kWaypoints, FileForm::kOzi},
      {"OziExplorer Waypo", DataKind::kWaypoints, FileForm::kOzi},
      {"Longitude,Latitude,Name\r\n", DataKind::kWaypoints, FileForm::kCsv},
      {"Longitude,Latitud", DataKind::kWaypoints, FileForm::kCsv},
      {"OziExplorer Route File", DataKind::kRoutes, FileForm::kOzi},
      {"OziExplorer Track Point File", DataKind::kTrack, FileForm::kOzi},
      {"Datum,WGS84,WGS84", DataKind::kTrack, FileForm::kWaypointPlus},
      {"OziExplorer Wayp", DataKind::kWaypoints, FileForm::kUnknown},  // 16 bytes
      {"OziExplorer Track Point File", DataKind::kWaypoints, FileForm::kUnknown},
      {"Longitude,Latitude,Name", DataKind::kTrack, FileForm::kUnknown},
  };
  for (const auto& c : cases) EXPECT_EQ(RecogniseFile(c.image, c.kind), c.form) << c.image;
}

// Lines that must give nothing rather than a wrong record, each counted; none may crash.
TEST(Readers, LinesThatCannotBeAPointAreCountedNotSent) {
  const std::string plus = "Datum,WGS84,WGS84,0,0,0,0,0\r\n";
  // records_each lets stored() count whole routes of kRecordsPerRoute records instead of single
  // records.
  struct Case {
    const char* legend;
    ReadRecords read;
    std::size_t stored;
    int skipped;
    std::size_t records_each = 1;  // ten for routes
  } cases[] = {
      {"only commas", ReadOziWaypoints(kOziWaypointHeader + ",,,,,,,,,,,,,,,,,,\r\n", kNow), 0, 1},
      {"a latitude beyond 90", ReadOziWaypoints(kOziWaypointHeader + OziWaypointLine("A", "91", "2", 0, "0"), kNow), 0, 1},
      {"nan and inf", ReadOziWaypoints(kOziWaypointHeader + OziWaypointLine("A", "nan", "inf", 0, "0"), kNow), 0, 1},
      {"a huge number", ReadCsvWaypoints("999999999999,1,X\n", kNow), 0, 1},
      {"a day number that is not a number", ReadOziTrack(kOziTrackHeader + "0\r\n" + PltLine("nan") + PltLine("-nan")), 0, 2},
      {"minutes of 60", ReadWaypointPlusWaypoints(plus + "WP,DM,A,12.6000,1.0000,01/01/2010,00:00:00,x\r\n"), 0, 1},
      {"letters for minutes", ReadWaypointPlusWaypoints(plus + "WP,DM,A,12.ab00,1.0000,01/01/2010,00:00:00,x\r\n"), 0, 1},
      {"a doubled sign in a date scans no further",
       ReadWaypointPlusWaypoints(plus + "WP,D,A,1,2,--9223372036854775808/1/2010,--9223372036854775808:1:2,x\r\n"), 1, 0},
      {"a waypoint number the receiver cannot have, and two routes left without points",
       ReadOziRouteByNumber(RouteFile({0}) + "R,2,B\r\nW,2,1,1001,X\r\n"), 0, 3, kRecordsPerRoute},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.read.stored(c.records_each), c.stored) << c.legend;
    EXPECT_EQ(c.read.skipped_lines, c.skipped) << c.legend;
  }
  // Coordinates in exponent form, 1e1 and 4.5e1, must read as 10 and 45 degrees.
  const ReadRecords exponent = ReadWaypointPlusWaypoints(plus + "WP,D,A,1e1,4.5e1,01/01/2010,00:00:00,x\r\n");
  ASSERT_EQ(exponent.stored(), 1u);
  EXPECT_EQ(At(exponent, 0).latitude(), 100000000) << "an exponent is read, not dropped";
  EXPECT_EQ(At(exponent, 0).longitude(), 450000000);
}

TEST(Readers, YearsOutsideTheReceiversRangeAreHeldNotWrapped) {
  // 36312.25 is 1 June 1999 06:00; 1999 + 48 would wrap to the year byte 255 (2255).
  const ReadRecords read = ReadOziTrack(kOziTrackHeader + "0\r\n" + PltLine("36312.25"));
  // The month is kept while the year is held at 2000.
  ASSERT_EQ(read.stored(), 1u);
  EXPECT_EQ(At(read, 0).date_time().year, 2000);
  EXPECT_EQ(At(read, 0).date_time().month, 6);
}

TEST(ReadOziRouteByNumber, NamesEndAtTheLineAndEmptyRoutesAreSaid) {
  const ReadRecords read = ReadOziRouteByNumber(kOziRouteHeader + "R,1,Name\r\nW,1,1,5,X\r\nR,2,Empty\r\n");
  ASSERT_EQ(read.stored(kRecordsPerRoute), 1u);
  EXPECT_EQ(Record(read.records.data()).name(kRouteNameSize), "NAME") << "the carriage return is not part of the name";
  EXPECT_EQ(read.skipped_lines, 1) << "the route without points";
}

// The limit is 4194304 bytes, as the log message names. Lines of 100 bytes put the limit inside
// the 41944th line, so a cut image would be 4194300 bytes ending in a newline.
TEST(ReadWholeFile, ALongerFileIsCutAtAWholeLineAndSaid) {
  testing::TempFolder folder;
  struct Case {
    const char* legend;
    std::size_t size;
    bool cut;
  } cases[] = {{"exactly the limit", kFileImageLimit, false}, {"one byte more", kFileImageLimit + 1, true}};
  // At exactly the limit, the whole text comes back uncut even though its last line has no
  // newline.
  for (const auto& c : cases) {
    // Lines of 100 bytes; the limit falls inside one.
    std::string text;
    while (text.size() < c.size) text += std::string(99, 'x') + "\n";
    // resize drops the tail of the last 100-byte line so that the text is exactly c.size bytes.
    text.resize(c.size);
    const std::string path = folder.path() + "/big.txt";
    std::ofstream(path, std::ios::binary) << text;
    testing::ScriptedUi ui;
    const auto image = ReadWholeFile(ui, path);
    ASSERT_TRUE(image) << c.legend;
    EXPECT_EQ(image->cut, c.cut) << c.legend;
    // A cut file must also produce exactly one log line naming the limit.
    if (c.cut) {
      EXPECT_EQ(image->bytes.size() % 100, 0u) << "ends with a whole line";
      EXPECT_EQ(image->bytes.back(), '\n');
      ASSERT_EQ(ui.log.size(), 1u);
      EXPECT_NE(ui.log[0].find("longer than 4194304 bytes"), std::string::npos) << ui.log[0];
    } else {
      EXPECT_EQ(image->bytes, text);
      EXPECT_TRUE(ui.log.empty());
    }
  }
  // A missing file, a folder and a named pipe (which would wait for a writer forever).
  const std::string fifo = folder.path() + "/pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Each of the three paths gives no image and a single "File access error" message naming it.
  for (const std::string& path : {folder.path() + "/missing", folder.path(), fifo}) {
    testing::ScriptedUi ui;
    EXPECT_FALSE(ReadWholeFile(ui, path)) << path;
    ASSERT_EQ(ui.messages.size(), 1u) << path;
    EXPECT_EQ(ui.messages[0], "File access error [" + path + "]");
  }
}

}  // namespace
}  // namespace roamsync
