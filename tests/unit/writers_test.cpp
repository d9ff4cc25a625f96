// The writers against the examples and edge cases of their layouts, byte for byte.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "link/frame.h"
#include "navdata/formats/format_table.h"
#include "navdata/gpsbabel_export.h"
#include "navdata/formats/nmea.h"
#include "navdata/formats/ozi.h"
#include "navdata/formats/unicsv.h"
#include "navdata/formats/waypoint_plus.h"
#include "navdata/records.h"

namespace roamsync {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Fields of one 32-byte record as Make lays it out. Coordinates are degrees times 10^7, so
// 221234567 prints as 22.1234567, and number is the waypoint number or, for a track point, the
// course.
struct Point {
  std::int32_t lat = 221234567, lon = 1207654321;
  std::int16_t altitude = 100;  // feet
  int year = 2010, month = 12, day = 31, hour = 8, minute = 30, second = 0;
  std::uint16_t number = 0;  // waypoint number, or course
  std::string name = "HOME";
  std::uint8_t symbol = 0, speed = 0;
  bool in_use = true;
};

// Offsets: type word at 0, number at 2, name at 4 cut to six bytes, latitude at 12, longitude at
// 16, altitude at 20, then six time bytes with the year minus 2000, symbol at 28, speed at 29,
// 0x5A at 30, and 0x7E at 31 for a point in use.
Bytes Make(const Point& p) {
  Bytes r(32, 0);
  StoreU16(&r[0], 0x4000);
  StoreU16(&r[2], p.number);
  std::memcpy(&r[4], p.name.data(), std::min<std::size_t>(p.name.size(), 6));
  StoreU32(&r[12], static_cast<std::uint32_t>(p.lat));
  StoreU32(&r[16], static_cast<std::uint32_t>(p.lon));
  StoreU16(&r[20], static_cast<std::uint16_t>(p.altitude));
  const int t[6] = {p.year - 2000, p.month, p.day, p.hour, p.minute, p.second};
  for (int i = 0; i < 6; ++i) r[22 + i] = static_cast<std::uint8_t>(t[i]);
  r[28] = p.symbol;
  r[29] = p.speed;
  r[30] = 0x5A;
  r[31] = p.in_use ? 0x7E : 0x00;
  return r;
}

// Concatenates records into one buffer, as a download holds them one after another.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(FormatWaypoint, ExamplesOfBothFormats) {
  const Bytes r = Make({});
  std::uint16_t counter = 1;
  EXPECT_EQ(OziWaypointLine(Record(r.data()), counter),
            "  1,HOME,22.1234567,120.7654321,0,0,1,0,0,65535,, 0, 0,0,100,6,0,17,0,10.0,2,,, \r\n");
  // Each line written advances the caller's counter, which also gives the three-column number "
  // 1".
  EXPECT_EQ(counter, 2);
  counter = 1;
  EXPECT_EQ(WaypointPlusWaypointLine(Record(r.data()), counter),
            "WP,D,HOME, 22.1234567,120.7654321,12/31/2010, 08:30:00,12/31/2010 08:30 num:  1, alt:100ft \r\n");
  EXPECT_EQ(counter, 2);
}

TEST(FormatTable, NamesSuffixesAndWholeFiles) {
  ASSERT_EQ(FileFormats().size(), 3u);
  for (const auto& format : FileFormats()) {
    EXPECT_EQ(FindFormat(format.cli_name), &format) << format.cli_name;
    EXPECT_EQ(&FormatOf(format.id), &format) << format.cli_name;
  }
  EXPECT_EQ(FindFormat("gpx"), nullptr);
  EXPECT_EQ(FormatNames(), "ozi|wpplus|raw");
  EXPECT_EQ(FormatOf(TextFormat::kOzi).suffix[2], ".PLT");
  EXPECT_EQ(FormatOf(TextFormat::kWaypointPlus).suffix[0], ".WP");
  EXPECT_EQ(FormatOf(TextFormat::kRaw).suffix[1], ".BRT");
  EXPECT_FALSE(FormatOf(TextFormat::kWaypointPlus).offers_routes);
  EXPECT_TRUE(FormatOf(TextFormat::kOzi).gpsbabel_reads);
  EXPECT_FALSE(FormatOf(TextFormat::kRaw).gpsbabel_reads);

  // Three waypoints, the middle one not in use: two lines, numbered 1 and 2; the header counts
  // the receiver's three. The raw image keeps all three records as they are.
  const Bytes waypoints = Join({Make({}), Make([] { Point p; p.in_use = false; return p; }()), Make({})});
  // The pair passed holds the serial and the count for the header. The header shows the receiver's
  // 3, but the not-in-use record is skipped, so only two lines are written.
  const WrittenFile ozi = FormatOf(TextFormat::kOzi).write_waypoints(waypoints, {12345, 3});
  EXPECT_NE(ozi.text.find("Total waypoints:  3"), std::string::npos);
  EXPECT_NE(ozi.text.find("\n  2,HOME,"), std::string::npos);
  EXPECT_EQ(ozi.text.find("\n  3,"), std::string::npos);
  EXPECT_EQ(ozi.skipped, 1);
  // listed holds the byte offsets of the records that were written: records 0 and 2 begin at 0 and
  // 64.
  EXPECT_EQ(ozi.listed, (std::vector<std::size_t>{0, 64}));
  const WrittenFile raw = FormatOf(TextFormat::kRaw).write_waypoints(waypoints, {12345, 3});
  // The raw format copies the records byte for byte, including the not-in-use one.
  EXPECT_EQ(raw.text, std::string(waypoints.begin(), waypoints.end()));
  EXPECT_TRUE(raw.listed.empty()) << "raw images list nothing";
  const WrittenFile plus = FormatOf(TextFormat::kWaypointPlus).write_track(Make({}), {1, 0});
  EXPECT_EQ(plus.text, "Datum,WGS84,WGS84,0,0,0,0,0\r\nTP,D,22.1234567,120.7654321,12/31/2010,08:30:00,1 \r\n");
}

TEST(FormatWaypoint, NegativeCoordinates) {
  Point p;
  p.lat = -55000000;
  p.lon = -1;
  std::uint16_t counter = 12;
  // -55000000 is -5.5 degrees, and -1 keeps its minus sign even though it rounds to zero degrees.
  EXPECT_EQ(OziWaypointLine(Record(Make(p).data()), counter),
            " 12,HOME,-5.5000000,-0.0000001,0,0,1,0,0,65535,, 0, 0,0,100,6,0,17,0,10.0,2,,, \r\n");
}

// Altitudes are signed feet: a point below sea level stays below it in every text we write
// (the NMEA metres keep their +0.5 rounding term).
TEST(FormatAltitude, SignedFeetInEveryFormat) {
  struct Case {
    std::int16_t feet;
    const char* ozi_column;  // .WPT altitude column
    const char* plt_column;  // .PLT altitude, %8d
    const char* nmea_metres;
    const char* csv_metres;  // the converter's input
  } cases[] = {
      {0, ",0,6,0,17,", ",       0, ", ",0.5,M,", ",0.0000,"},
      {100, ",100,6,0,17,", ",     100, ", ",31.0,M,", ",30.4800,"},
      {-10, ",-10,6,0,17,", ",     -10, ", ",-2.5,M,", ",-3.0480,"},
      {32767, ",32767,6,0,17,", ",   32767, ", ",9987.9,M,", ",9987.3816,"},
      {-32768, ",-32768,6,0,17,", ",  -32768, ", ",-9987.2,M,", ",-9987.6864,"},
  };
  // NMEA metres are feet times 0.3048 plus 0.5 with one decimal: 100 feet gives 30.48 + 0.5 =
  // 30.98, shown as 31.0. The converter's input has four decimals and no rounding term: 30.4800.
  for (const auto& c : cases) {
    Point p;
    p.altitude = c.feet;
    const Bytes record = Make(p);
    std::uint16_t counter = 1;
    EXPECT_NE(OziWaypointLine(Record(record.data()), counter).find(c.ozi_column), std::string::npos) << c.feet;
    counter = 1;
    EXPECT_NE(WaypointPlusWaypointLine(Record(record.data()), counter).find(" alt:" + std::to_string(c.feet) + "ft "),
              std::string::npos)
        << c.feet;
    std::string plt;
    OziTrackText(record, plt);
    EXPECT_NE(plt.find(c.plt_column), std::string::npos) << c.feet << "\n" << plt;
    std::string nmea;
    FormatNmea(record, nmea);
    EXPECT_NE(nmea.find(c.nmea_metres), std::string::npos) << c.feet << "\n" << nmea;
    EXPECT_NE(UnicsvTrack(record).find(c.csv_metres), std::string::npos) << c.feet;
    EXPECT_NE(UnicsvWaypoints(record, {0}).find(c.csv_metres), std::string::npos) << c.feet;
  }
}

// The converter's input for the copies: the points and times the .PLT shows, the waypoints the
// .WPT lists, with the waypoint's own date-time and names read as the .WPT is read.
TEST(FormatUnicsv, TrackAndWaypointInput) {
  Point odd;
  odd.hour = 25;  // shown as 01 in the .PLT, and so in the copies
  odd.second = 5;
  const Bytes track = Join({Make({}), Make(odd), Make([] { Point p; p.second = 60; return p; }())});
  // Hour 25 is written as 01, and the third point, with second 60, is left out entirely.
  EXPECT_EQ(UnicsvTrack(track),
            "lat,lon,alt,utc_d,utc_t\r\n"
            "22.1234567,120.7654321,30.4800,2010/12/31,08:30:00\r\n"
            "22.1234567,120.7654321,30.4800,2010/12/31,01:30:05\r\n");
  EXPECT_EQ(UnicsvTrack(Make([] { Point p; p.month = 0; return p; }())), "lat,lon,alt,utc_d,utc_t\r\n")
      << "a track whose first date is impossible has no points";

  Point named;
  named.name = "\"B,\x80\xe9\x01";  // six bytes: a quote, a comma, two of code page 1252, a control
  named.symbol = 17;
  named.lat = -1;
  Point undated;
  undated.month = 13;
  const Bytes waypoints = Join({Make(named), Make({}), Make(undated)});
  // Offsets 0 and 64 pick the first and third records. In the name, the quote is doubled inside
  // the quoted field, 0x80 and 0xE9 become € and é through code page 1252, and the control byte is
  // dropped. Month 13 leaves both date and time empty.
  EXPECT_EQ(UnicsvWaypoints(waypoints, {0, 64}),
            "name,lat,lon,alt,symbol,utc_d,utc_t\r\n"
            "\"\"\"B,\u20ac\u00e9\",-0.0000001,120.7654321,30.4800,17,2010/12/31,08:30:00\r\n"
            "\"HOME\",22.1234567,120.7654321,30.4800,0,,\r\n");
}

TEST(FormatWaypoint, IgnoresTheProcessLocale) {
  // A desktop may switch the C library to a locale with a decimal comma.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = previous ? previous : "C";
  // Tries two common locales with a decimal comma. If neither is installed the test is skipped,
  // because it could show nothing.
  if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  }
  std::uint16_t counter = 1;
  const std::string line = OziWaypointLine(Record(Make({}).data()), counter);
  std::string text;
  OziTrackText(Make({}), text);
  // The locale is restored before the checks, so a failing expectation cannot leave it changed for
  // later tests.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_NE(line.find("22.1234567,120.7654321"), std::string::npos) << line;
  // 40543.3541667 is the OLE date of 31 December 2010 08:30, the same value OleDate.KnownValues
  // checks.
  EXPECT_NE(text.find("40543.3541667"), std::string::npos) << text;
}

TEST(PointsInCopy, CountsWhatEachCopyHolds) {
  const std::string gpx = "<gpx><wpt lat=\"1\" lon=\"2\"/><wpt lat=\"3\" lon=\"4\"/><rte><rtept lat=\"1\" lon=\"2\"/></rte>"
                          "<trk><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk></gpx>";
  const std::string kml = "<kml><Placemark><Point><coordinates>120.1,22.1,10</coordinates></Point></Placemark>"
                          "<LineString><coordinates>\n120.1,22.1,10\n 120.2,22.2,11 \n120.3,22.3</coordinates></LineString></kml>";
  struct Case {
    const char* legend;
    std::string_view text;
    DataKind kind;
    bool is_gpx;
    std::size_t points;
  } cases[] = {
      {"GPX waypoints", gpx, DataKind::kWaypoints, true, 2},
      {"GPX route points", gpx, DataKind::kRoutes, true, 1},
      {"GPX track points", gpx, DataKind::kTrack, true, 1},
      {"KML tuples of every coordinates element", kml, DataKind::kTrack, false, 4},
      {"a document with no points", "<kml></kml>", DataKind::kWaypoints, false, 0},
  };
  // For GPX, the kind picks the element counted (wpt, rtept or trkpt). For KML,
  // whitespace-separated tuples of every coordinates element are counted whatever the kind: 1 + 3
  // = 4.
  for (const auto& c : cases) EXPECT_EQ(PointsInCopy(c.text, c.kind, c.is_gpx), c.points) << c.legend;
}

TEST(FileHeaders, CountsAndSerialNumbers) {
  // The serial is zero-padded after "N" to eight digits. The waypoint count is padded to three
  // columns, while the route count is not padded.
  EXPECT_EQ(OziWaypointHeader(12345, 3),
            "OziExplorer Waypoint File Version 1.0\r\nWGS 84\r\nReserved 2,Device N00012345,Total waypoints:  3\r\n"
            "Reserved 3\r\n");
  EXPECT_EQ(OziRouteHeader(12345, 5),
            "OziExplorer Route File Version 2.1 \r\nWGS 84\r\nReserved 1 \r\nReserved 2,Device N00012345,Total routes:5 \r\n");
  EXPECT_EQ(OziTrackHeader(7),
            "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in feet,UTC \r\nDevice N00000007,Track \r\n"
            "0,2,255,GPS Track 0 ,0,0,2,8421376");
  const FileFormat& plus = FormatOf(TextFormat::kWaypointPlus);
  // With no records, each Waypoint+ writer still emits its datum line, while the raw format emits
  // nothing.
  for (const auto& file : {plus.write_waypoints({}, {1, 1}), plus.write_routes({}, 0, {}, {1, 1}), plus.write_track({}, {1, 0})}) {
    EXPECT_EQ(file.text, "Datum,WGS84,WGS84,0,0,0,0,0\r\n");
  }
  EXPECT_EQ(FormatOf(TextFormat::kRaw).write_waypoints({}, {1, 1}).text, "");
}

// A route: header with number byte and name, then point lists with the given entries and marks.
Bytes Route(std::uint8_t number, const std::string& name, std::uint8_t header_mark,
            std::vector<std::pair<std::vector<std::uint16_t>, std::uint8_t>> lists) {
  Bytes records(32, 0);
  StoreU16(&records[0], 0x2000);
  records[2] = number;
  std::memcpy(&records[4], name.data(), name.size());
  records[30] = header_mark;
  records[31] = 0x7E;
  for (const auto& [entries, mark] : lists) {
    // Filling with 0xFF makes every unused entry slot read as 0xFFFF. Fourteen 16-bit entries fit
    // at 2..29, before the mark at 30.
    Bytes list(32, 0xFF);
    StoreU16(&list[0], 0x2010);
    for (std::size_t e = 0; e < entries.size(); ++e) StoreU16(&list[2 + 2 * e], entries[e]);
    list[30] = mark;
    list[31] = 0x7E;
    records.insert(records.end(), list.begin(), list.end());
  }
  return records;
}

TEST(FormatRoute, PointsLookedUpAmongTheDownloadedWaypoints) {
  Point home;
  home.number = 4;
  Point other = home;
  other.number = 0;
  other.name = "OTHER";
  const Bytes waypoints = Join({Make(other), Make(home)});
  using Lines = std::string (*)(std::span<const std::uint8_t>, std::span<const std::uint8_t>, int*);
  // Binding both writers to one pointer type lets the cases choose the format, and checks that
  // both have the same signature.
  const Lines ozi = OziRouteLines;
  const Lines plus = WaypointPlusRouteLines;
  struct Case {
    const char* legend;
    Bytes route;
    Lines format;
    std::string expected;
    int points;
  } cases[] = {
      {"format 0, second point is HOME", Route(0, "TRIP", 0x7B, {{{0, 4, 17}, 0x7D}}), ozi,
       "R,  1,TRIP,GPS ROUTE,16711680\r\n"
       "W,  1,  1,  1,OTHER,22.1234567,120.7654321,0.0000000,0,1,0,0,65535,,0,0\r\n"
       "W,  1,  2,  5,HOME,22.1234567,120.7654321,0.0000000,0,1,0,0,65535,,0,0\r\n"
       "W,  1,  3, 18,ERROR\r\n",
       3},
      {"format 1 names the route in every point", Route(2, "TRIP", 0x7B, {{{4}, 0x7D}}), plus,
       "RN,  3,TRIP\r\nRP,D,TRIP,22.1234567,120.7654321,12/31/2010,08:30:00,[1]4:HOME \r\n", 1},
      {"header marked 0x5A has no points even with lists after it", Route(0, "EMPTY", 0x5A, {{{4, 4}, 0x7D}}),
       ozi, "R,  1,EMPTY,GPS ROUTE,16711680\r\n", 0},
      {"0xFFFF ends only its own list", Route(0, "R", 0x7B, {{{0xFFFF, 4}, 0x7C}, {{4, 4, 4}, 0x7D}}), ozi,
       "R,  1,R,GPS ROUTE,16711680\r\n"
       "W,  1,  1,  5,HOME,22.1234567,120.7654321,0.0000000,0,1,0,0,65535,,0,0\r\n"
       "W,  1,  2,  5,HOME,22.1234567,120.7654321,0.0000000,0,1,0,0,65535,,0,0\r\n"
       "W,  1,  3,  5,HOME,22.1234567,120.7654321,0.0000000,0,1,0,0,65535,,0,0\r\n",
       3},
  };
  for (const auto& c : cases) {
    int points = -1;
    // Entries are waypoint numbers looked up by the number field of the downloaded records: 0
    // finds OTHER and 4 finds HOME, while 17 matches nothing and is written as ERROR. The third
    // column is the entry plus one (1, 5, 18), and the route column is the number byte plus one.
    EXPECT_EQ(c.format(c.route, waypoints, &points), c.expected) << c.legend;
    EXPECT_EQ(points, c.points) << c.legend;
  }
}

TEST(IsWholeRoute, ARouteReplyCutShortIsTold) {
  const Bytes two_lists = Route(1, "TWO", 0x7B, {{{1, 2}, 0x7C}, {{3}, 0x7D}});
  std::vector<std::pair<std::vector<std::uint16_t>, std::uint8_t>> nine;
  for (int l = 0; l < 9; ++l) nine.push_back({{1}, 0x7C});
  Bytes not_a_header = Route(0, "X", 0x5A, {});
  not_a_header[0] = 0x10;
  struct Case {
    const char* legend;
    Bytes reply;
    bool whole;
  } cases[] = {
      {"header without lists", Route(0, "EMPTY", 0x5A, {}), true},
      {"header and its last list", Route(0, "ONE", 0x7B, {{{4}, 0x7D}}), true},
      {"two lists", two_lists, true},
      {"nine lists, none marked last", Route(0, "LONG", 0x7B, nine), true},
      {"half of it", Bytes(two_lists.begin(), two_lists.begin() + 48), false},
      {"the last list missing", Bytes(two_lists.begin(), two_lists.begin() + 64), false},
      {"a header that promises lists, alone", Route(0, "ALONE", 0x7B, {}), false},
      {"not a route header", not_a_header, false},
      {"nothing", {}, false},
  };
  // A reply is whole when it ends on a last list (mark 0x7D), reaches nine lists, or is a header
  // marked 0x5A. 48 bytes is not a whole number of 32-byte records, and 64 bytes stops after a
  // list marked 0x7C.
  for (const auto& c : cases) EXPECT_EQ(IsWholeRoute(c.reply), c.whole) << c.legend;

  // Routes one after the other: each starts at the next header within ten records.
  const Bytes buffer = Join({Route(0, "A", 0x5A, {}), two_lists, Route(2, "C", 0x7B, {{{7}, 0x7D}})});
  // The headers sit at 0, at 32, and at 32 + 96 = 128, because two_lists is a header plus two
  // lists. The count argument limits how many starts are returned.
  EXPECT_EQ(RouteStarts(buffer, 3), (std::vector<std::size_t>{0, 32, 128}));
  EXPECT_EQ(RouteStarts(buffer, 2), (std::vector<std::size_t>{0, 32}));
}

TEST(WalkRoute, NineListsWithoutALastMark) {
  std::vector<std::pair<std::vector<std::uint16_t>, std::uint8_t>> lists;
  for (int l = 0; l < 10; ++l) lists.push_back({std::vector<std::uint16_t>(14, static_cast<std::uint16_t>(l)), 0x7C});
  const auto points = WalkRoute(Route(0, "LONG", 0x7B, lists));
  // Ten full lists of fourteen entries are built, but the walk stops after nine: 9 * 14 = 126
  // points, and the last comes from list 8.
  EXPECT_EQ(points.size(), 9u * 14u) << "never more than nine point lists";
  EXPECT_EQ(points.back(), 8);
}

TEST(FormatTrack, ExampleAndCounts) {
  std::string text;
  EXPECT_EQ(OziTrackText(Make({}), text), 1);
  // The count line is left-aligned in eight columns, and the OZI point line has six decimals where
  // the waypoint lines have seven.
  EXPECT_EQ(text, "\r\n1       \r\n 22.123457,120.765432, 1,     100,   40543.3541667, 31-Dec-2010, 08:30:00\r\n");
  text.clear();
  EXPECT_EQ(WaypointPlusTrackText(Make({}), text), 1);
  EXPECT_EQ(text, "TP,D,22.1234567,120.7654321,12/31/2010,08:30:00,1 \r\n");

  Bytes track;
  for (int i = 0; i < 250; ++i) {
    Point p;
    p.in_use = i % 25 != 3;  // 10 not in use
    p.second = i % 60;
    const Bytes r = Make(p);
    track.insert(track.end(), r.begin(), r.end());
  }
  text.clear();
  // i % 25 == 3 holds for i = 3, 28, ..., 228, which is ten of 250 records, leaving 240. The text
  // has two header newlines plus one per point.
  EXPECT_EQ(OziTrackText(track, text), 240);
  EXPECT_EQ(text.substr(0, 12), "\r\n240     \r\n");
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2 + 240);
}

TEST(FormatTrack, DatesOutOfRange) {
  auto point = [](int month, int day, int second) {
    Point p;
    p.month = month, p.day = day, p.second = second;
    return Make(p);
  };
  using Text = int (*)(std::span<const std::uint8_t>, std::string&);
  const Text ozi = OziTrackText;
  const Text plus = WaypointPlusTrackText;
  struct Case {
    const char* legend;
    Bytes track;
    Text format;
    int result;
    int point_lines;
  } cases[] = {
      {"second byte 60 is left out but counted", Join({point(12, 31, 0), point(12, 31, 60), point(12, 31, 1)}),
       ozi, 3, 2},
      {"second byte 60 is written as it is in Waypoint+", Join({point(12, 31, 0), point(12, 31, 60)}),
       plus, 2, 2},
      {"month 13 passes the first check, then ends the conversion", point(13, 5, 0), ozi, 0, 0},
      {"29 February 2011 ends the conversion after the points before it",
       Join({Make({}), [] { Point p; p.year = 2011, p.month = 2, p.day = 29; return Make(p); }()}), ozi, 0, 1},
      {"29 February 2012 is a date", [] { Point p; p.year = 2012, p.month = 2, p.day = 29; return Make(p); }(),
       ozi, 1, 1},
      {"an impossible first record stops before any point", point(2, 30, 0), plus, 0, 0},
  };
  for (const auto& c : cases) {
    std::string text;
    // The return value is not always the number of lines written. OZI counts a second-60 record
    // without writing it, and an impossible date met during conversion returns 0 even after
    // earlier lines were written.
    EXPECT_EQ(c.format(c.track, text), c.result) << c.legend;
    // OZI track text starts with two newlines before the points (the blank line and the count
    // line), while Waypoint+ has none.
    const int header_lines = c.format == ozi ? 2 : 0;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n') - header_lines, c.point_lines) << c.legend << "\n" << text;
  }
}

TEST(OleDate, KnownValues) {
  // OLE dates count days from 30 December 1899, so 1 January 1900 is day 2, and 08:30 adds 8.5 /
  // 24 = 0.3541667.
  EXPECT_DOUBLE_EQ(static_cast<double>(OleDate(1900, 1, 1, 0, 0, 0)), 2.0);
  EXPECT_NEAR(static_cast<double>(OleDate(2010, 12, 31, 8, 30, 0)), 40543.3541667, 1e-7);
  EXPECT_DOUBLE_EQ(static_cast<double>(OleDate(1970, 1, 1, 0, 0, 0)), static_cast<double>(kOleEpochToUnixDays));
}

TEST(FormatNmea, ExampleSentences) {
  Point p;
  p.number = 90;  // course
  p.speed = 10;
  std::string text;
  // 0.1234567 degrees times 60 is 7.407402 minutes, giving 2207.4074, and 0.7654321 times 60 gives
  // 45.9259, with the longitude's degrees in three digits. FormatNmea returns 0 here because no
  // record was skipped.
  EXPECT_EQ(FormatNmea(Make(p), text), 0);
  EXPECT_EQ(text,
            "$GPRMC,083000.000,A,2207.4074,N,12045.9259,E,10.80,90.00,311210,,*0D\r\n"
            "$GPGGA,083000,2207.4074,N,12045.9259,E,1,,,31.0,M,,,,*03\r\n");
}

TEST(FormatNmea, HemispheresAndSkips) {
  auto gga = [](const Point& p) {
    std::string text;
    FormatNmea(Make(p), text);
    const auto at = text.find("$GPGGA");
    return at == std::string::npos ? std::string() : text.substr(at);
  };
  Point south_west;
  south_west.lat = -335000000;
  south_west.lon = -705000000;
  // Southern and western points are written as positive values with S and W. -70.5 degrees becomes
  // 070 degrees and 30.0000 minutes.
  EXPECT_NE(gga(south_west).find(",3330.0000,S,07030.0000,W,"), std::string::npos);
  Point midnight;
  midnight.hour = 24;
  // Hour 24 passes through as written, while hour 25 is among the skipped cases below.
  EXPECT_EQ(gga(midnight).substr(0, 13), "$GPGGA,243000");

  struct Case {
    const char* legend;
    Point point;
  } skipped[] = {{"second 60", [] { Point p; p.second = 60; return p; }()},
                 {"month 13", [] { Point p; p.month = 13; return p; }()},
                 {"hour 25", [] { Point p; p.hour = 25; return p; }()},
                 {"not in use", [] { Point p; p.in_use = false; return p; }()}};
  for (const auto& c : skipped) {
    std::string text;
    // Each skipped record makes FormatNmea return 1 and write nothing for it.
    EXPECT_EQ(FormatNmea(Make(c.point), text), 1) << c.legend;
    EXPECT_TRUE(text.empty()) << c.legend;
  }
  std::string text;
  EXPECT_EQ(FormatNmea(Join({Make({}), Make([] { Point p; p.in_use = false; return p; }()), Make({})}), text), 1);
  // Two usable records give two sentences each, four '$' in all, while the skipped middle record
  // still makes the result 1.
  EXPECT_EQ(std::count(text.begin(), text.end(), '$'), 4);
}

TEST(AppendNmeaChecksum, XorAfterTheDollar) {
  std::string sentence = "$GPGGA,083000,2207.4074,N,12045.9259,E,1,,,31.0,M,,,,";
  // The checksum is the XOR of every character after the '$', appended as '*', two uppercase hex
  // digits and CRLF.
  AppendNmeaChecksum(sentence);
  EXPECT_EQ(sentence.substr(sentence.size() - 5), "*03\r\n");
}

}  // namespace
}  // namespace roamsync
