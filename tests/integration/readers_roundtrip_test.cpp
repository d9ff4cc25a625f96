// The readers against files made by others and by us: our own writers' files of a full
// receiver read back as its records, gpsbabel's OziExplorer files of a GPX read as its points,
// and the projection against PROJ.
#include <cmath>
#include <cstring>
#include <random>

#include "download_fixture.h"
#include "link/frame.h"
#include "navdata/formats/ozi.h"
#include "navdata/formats/text_format.h"
#include "navdata/formats/text_scan.h"
#include "navdata/formats/track_projection.h"
#include "navdata/formats/waypoint_plus.h"
#include "navdata/record_building.h"
#include "tools/process.h"

namespace roamsync {
namespace {

using testing::DownloadTest;
// A fixed time passed to the readers that take one, so their records do not depend on when the
// test runs.
const LocalTime kNow{2026, 12, 12, 9, 8, 7};

// Steps through the image one kRecordSize record at a time, ignoring any partial record at the
// end. The pointers point into the string's own buffer and stay valid only while that string is
// unchanged.
std::vector<const std::uint8_t*> InUse(const std::string& image) {
  std::vector<const std::uint8_t*> records;
  for (std::size_t at = 0; at + kRecordSize <= image.size(); at += kRecordSize) {
    const auto* r = reinterpret_cast<const std::uint8_t*>(image.data()) + at;
    if (Record(r).in_use()) records.push_back(r);
  }
  return records;
}

// A view of the string's bytes, not a copy, tied to the string's lifetime.
std::span<const std::uint8_t> Bytes(const std::string& s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }

TEST_F(DownloadTest, OurOwnFilesOfAFullReceiverReadBackAsItsRecords) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1", "--full"}));
  DownloadOptions options = Options();
  options.format = TextFormat::kRaw;
  options.outputs.nmea = false;
  ASSERT_EQ(Download(options).result, DownloadResult::kDone);
  const std::string waypoint_image = Read(Dated("N00012345_001.BWP"));
  const std::string route_image = Read(Dated("N00012345_001.BRT"));
  const std::string track_image = Read(Dated("N00012345_001.BTK"));
  const auto waypoints = InUse(waypoint_image);
  const auto track = InUse(track_image);
  // A receiver started with --full: 1000 waypoints and 8192 track records in use.
  ASSERT_EQ(waypoints.size(), 1000u);
  ASSERT_EQ(track.size(), 8192u);
  const HeaderFacts facts{12345, 1000};

  // What each format carries, field by field. OziExplorer positions go through a plain decimal
  // conversion that truncates (22.1234567 may become 221234566): the reader's rule, applied to
  // the text the writer printed.
  const ReadRecords ozi = ReadOziWaypoints(OziWaypointFile(Bytes(waypoint_image), facts).text, kNow);
  const ReadRecords plus = ReadWaypointPlusWaypoints(WaypointPlusWaypointFile(Bytes(waypoint_image), facts).text);
  ASSERT_EQ(ozi.stored(), waypoints.size());
  ASSERT_EQ(plus.stored(), waypoints.size());
  EXPECT_EQ(ozi.skipped_lines + plus.skipped_lines, 0);
  for (std::size_t i = 0; i < waypoints.size(); ++i) {
    const Record want(waypoints[i]);
    const Record o(ozi.records.data() + i * kRecordSize);
    const Record p(plus.records.data() + i * kRecordSize);
    ASSERT_EQ(o.name(kWaypointNameSize), want.name(kWaypointNameSize)) << i;
    // The expected value is the writer's seven-decimal text read back under the same truncating
    // rule. The next check bounds the result to within one 1e-7 degree unit of the record.
    ASSERT_EQ(o.latitude(), DegreesTimes1e7(Degrees(want.latitude(), 7, 0))) << i;
    ASSERT_EQ(o.longitude(), DegreesTimes1e7(Degrees(want.longitude(), 7, 0))) << i;
    ASSERT_LE(std::abs(o.latitude() - want.latitude()), 1) << i;
    ASSERT_EQ(o.symbol(), want.symbol()) << i;
    // A stored altitude of -777 feet reads back as 0.
    ASSERT_EQ(o.altitude_feet(), want.altitude_feet() == -777 ? 0 : want.altitude_feet()) << i;
    ASSERT_EQ(p.name(kWaypointNameSize), want.name(kWaypointNameSize)) << i;
    ASSERT_EQ(p.latitude(), want.latitude()) << i << ": Waypoint+ rounds the seventh decimal back";
    ASSERT_EQ(p.longitude(), want.longitude()) << i;
    // Bytes 22 to 27 of a record hold the date and time. They must be identical.
    ASSERT_EQ(0, std::memcmp(p.bytes() + 22, want.bytes() + 22, 6)) << i << ": date and time";
  }

  const ReadRecords plt = ReadOziTrack(OziTrackFile(Bytes(track_image), {12345, 0}).text);
  const ReadRecords tk = ReadWaypointPlusTrack(WaypointPlusTrackFile(Bytes(track_image), {12345, 0}).text);
  ASSERT_EQ(plt.stored(), track.size());
  ASSERT_EQ(tk.stored(), track.size());
  for (std::size_t i = 0; i < track.size(); ++i) {
    const Record want(track[i]);
    const Record o(plt.records.data() + i * kRecordSize);
    const Record p(tk.records.data() + i * kRecordSize);
    // A PLT carries six decimals, so the expected value goes through the same conversion at six
    // places.
    ASSERT_EQ(o.latitude(), DegreesTimes1e7(Degrees(want.latitude(), 6, 0))) << i << ": six decimals in a PLT";
    ASSERT_EQ(o.longitude(), DegreesTimes1e7(Degrees(want.longitude(), 6, 0))) << i;
    ASSERT_EQ(o.altitude_feet(), want.altitude_feet() == -777 ? 0 : want.altitude_feet()) << i;
    ASSERT_EQ(0, std::memcmp(o.bytes() + 22, want.bytes() + 22, 6)) << i << ": date and time through the day number";
    ASSERT_EQ(p.latitude(), want.latitude()) << i;
    ASSERT_EQ(p.longitude(), want.longitude()) << i;
    ASSERT_EQ(0, std::memcmp(p.bytes() + 22, want.bytes() + 22, 6)) << i;
  }

  // Routes by number: the same names and the same waypoint numbers.
  int routes = 0;  // route headers in the image; a route takes as many records as it needs
  // Counts the route headers by the type in each record's first 16-bit field. A route spreads over
  // as many records as it needs, so the record count is not the route count.
  for (std::size_t at = 0; at + kRecordSize <= route_image.size(); at += kRecordSize) {
    routes += LoadU16(Bytes(route_image).data() + at) == kRouteHeaderType ? 1 : 0;
  }
  ASSERT_EQ(routes, 20);
  const ReadRecords rte = ReadOziRouteByNumber(
      OziRouteFile(Bytes(route_image), routes, Bytes(waypoint_image), {12345, routes}).text);
  std::size_t compared = 0;
  // Routes read back in file order, each taking kRecordsPerRoute records. compared both indexes
  // the read routes and counts those matched.
  for (const std::size_t at : RouteStarts(Bytes(route_image), routes)) {
    const auto points = WalkRoute(Bytes(route_image).subspan(at));
    if (points.empty()) continue;  // a route without points is not sent
    ASSERT_LT(compared, rte.stored(kRecordsPerRoute));
    const std::uint8_t* read = rte.records.data() + compared * kRecordsPerRoute * kRecordSize;
    EXPECT_EQ(Record(read).name(kRouteNameSize), Record(Bytes(route_image).data() + at).name(kRouteNameSize));
    EXPECT_EQ(WalkRoute({read, kRecordsPerRoute * kRecordSize}), points);
    ++compared;
  }
  // Every read route was matched to one in the image, and more than 10 of the 20 had points.
  EXPECT_EQ(compared, rte.stored(kRecordsPerRoute));
  EXPECT_GT(compared, 10u);
}

// Runs a program with its output in a file; the text it wrote.
std::string RunToText(std::vector<std::string> argv, const std::string& out) {
  const ProcessResult done = RunProcess({std::move(argv), out, 60000}, {});
  EXPECT_TRUE(done.Succeeded()) << done.Describe(60000);
  std::ifstream in(out, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ele stays empty for every third point, so the GPX carries no <ele> for it.
struct GpxPoint {
  double lat, lon;
  std::string name;
  std::optional<double> ele;
};

// 300 seeded random points go into a GPX as waypoints and as a track, and the first 100 also as a
// route. gpsbabel turns each into an OziExplorer file, and our readers must return every point.
TEST(ReadersOfOtherFiles, GpsbabelsOziExplorerFilesGiveEveryPoint) {
  testing::TempFolder folder;
  std::mt19937 random(7);
  std::uniform_real_distribution<double> lat(-89.0, 89.0), lon(-179.9, 179.9), ele(-50.0, 4000.0);
  const char* names[] = {"Cape, Town!", "green-wich #1", "  spaced", "a.b;c", "O'Hare (T2)", "x"};
  std::vector<GpxPoint> points;
  std::string gpx = "<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"test\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
  std::string route = "<rte><name>long route name here</name>\n";
  std::string trk = "<trk><name>t</name><trkseg>\n";
  for (int i = 0; i < 300; ++i) {
    // Rounding to seven decimals makes the printed GPX text and the double agree. Names cycle
    // through awkward characters with the index appended: i = 7 gives "green-wich #17".
    GpxPoint p{std::round(lat(random) * 1e7) / 1e7, std::round(lon(random) * 1e7) / 1e7, names[i % 6] + std::to_string(i), {}};
    if (i % 3 != 0) p.ele = std::round(ele(random) * 10) / 10;
    const std::string at = "lat=\"" + Fixed(p.lat, 7) + "\" lon=\"" + Fixed(p.lon, 7) + "\"";
    const std::string inner = (p.ele ? "<ele>" + Fixed(*p.ele, 1) + "</ele>" : "") + "<name>" + p.name + "</name>";
    gpx += "<wpt " + at + ">" + inner + "</wpt>\n";
    if (i < 100) route += "<rtept " + at + ">" + inner + "</rtept>\n";
    // Times follow the index: i = 75 gives 23:01:15.
    trk += "<trkpt " + at + ">" + inner + "<time>2011-02-28T23:" + ZeroPad(i / 60 % 60, 2) + ":" + ZeroPad(i % 60, 2) +
           "Z</time></trkpt>\n";
    points.push_back(p);
  }
  gpx += route + "</rte>\n" + trk + "</trkseg></trk>\n</gpx>\n";
  const std::string in = folder.path() + "/in.gpx";
  std::ofstream(in) << gpx;
  const auto convert = [&](const char* kind, const char* name) {
    const std::string file = folder.path() + "/" + name;
    EXPECT_TRUE(RunProcess({{"gpsbabel", kind, "-i", "gpx", "-f", in, "-o", "ozi", "-F", file}, std::nullopt, 60000}, {})
                    .Succeeded());
    std::ifstream text(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>());
  };
  // gpsbabel prints six decimals: each position is the GPX's within 0.5e-6 degrees, less the
  // truncation of the last unit.
  constexpr int kTolerance = 6;
  // The tolerance is 6 units of 1e-7 degree: half of the sixth decimal is 5 units, plus 1 for the
  // truncation.
  const auto near = [](std::int32_t ours, double degrees) { return std::abs(ours - degrees * 1e7) <= kTolerance; };

  const ReadRecords wpt = ReadOziWaypoints(convert("-w", "out.wpt"), kNow);
  ASSERT_EQ(wpt.stored(), points.size());
  EXPECT_EQ(wpt.skipped_lines, 0);
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Record r(wpt.records.data() + i * kRecordSize);
    EXPECT_TRUE(near(r.latitude(), points[i].lat) && near(r.longitude(), points[i].lon)) << points[i].name;
    // gpsbabel drops commas from names; the rest is the receiver's encoding of the first six.
    std::string shown = points[i].name;
    std::erase(shown, ',');
    std::size_t blanks = 0;
    while (blanks < shown.size() && shown[blanks] == ' ') ++blanks;
    // Leading blanks are skipped, the first six characters are taken and cleaned, then stripped
    // again: "  spaced2" gives "spaced". An empty result becomes "Z".
    std::string name = StripLeading(CleanWaypointName(shown.substr(blanks, 6)), ' ');
    EXPECT_EQ(r.name(kWaypointNameSize), EncodeDeviceName(name.empty() ? "Z" : name)) << points[i].name;
    // Metres become rounded feet, within 1: 100.0 m is 328.08 ft, giving 328. A point without an
    // elevation expects 0.
    const long long feet = points[i].ele ? std::lround(*points[i].ele / 0.3048) : 0;
    EXPECT_LE(std::abs(r.altitude_feet() - feet), 1) << points[i].name;
  }

  const ReadRecords rte = ReadOziRouteWithWaypoints(
      convert("-r", "out.rte"), kNow,
      [n = std::uint16_t{0}](const std::array<std::uint8_t, kRecordSize>&) mutable -> std::optional<std::uint16_t> {
        return n++;
      },
      {});
  ASSERT_EQ(rte.stored(kRecordsPerRoute), 1u);
  const auto route_points = WalkRoute({rte.records.data(), kRecordsPerRoute * kRecordSize});
  // gpsbabel keeps the comma of "Cape, Town!" in a route point's name, which shifts the
  // position into the wrong columns: such a line is counted as skipped, never sent elsewhere.
  const auto with_comma = static_cast<std::size_t>(
      std::count_if(points.begin(), points.begin() + 100, [](const GpxPoint& p) { return p.name.find(',') != std::string::npos; }));
  // "Cape, Town!" is used when i % 6 == 0, so 17 of the first 100 points carry a comma (i = 0, 6,
  // …, 96).
  EXPECT_EQ(route_points.size(), 100u - with_comma);
  EXPECT_EQ(static_cast<std::size_t>(rte.skipped_lines), with_comma);
  // The route name is upper-cased and cut short: "long route name here" becomes "LONG ROUTE N".
  EXPECT_EQ(Record(rte.records.data()).name(kRouteNameSize), "LONG ROUTE N");

  const ReadRecords plt = ReadOziTrack(convert("-t", "out.plt"));
  ASSERT_EQ(plt.stored(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    const Record r(plt.records.data() + i * kRecordSize);
    EXPECT_TRUE(near(r.latitude(), points[i].lat) && near(r.longitude(), points[i].lon)) << i;
    const RecordDateTime t = r.date_time();
    // Each track time must come back as 2011-02-28 23:mm:ss, with minute and second taken from the
    // index the same way the GPX was written.
    EXPECT_EQ(std::make_tuple(t.year, t.month, t.day, t.hour, t.minute, t.second),
              std::make_tuple(2011, 2, 28, 23, static_cast<int>(i / 60 % 60), static_cast<int>(i % 60)))
        << i;
  }
}

// For each case, our projection is checked against PROJ's transverse Mercator with the UTM scale
// and false easting, and a false northing of 10000000 south of the equator.
TEST(TrackProjection, AgreesWithProj) {
  struct Case {
    const char* legend;
    double first_lat, first_lon;  // fixes L0
    double lat, lon;
    double central;                // the meridian PROJ is asked to use
  } cases[] = {
      {"the example", 22.1234567, 120.7654321, 22.1234567, 120.7654321, 123},
      {"south of the equator", -33.9012345, 18.4012345, -33.95, 19.9, 21},
      {"next to Greenwich", 51.4779, 0.0014, 51.4779, 0.0014, 3},
      {"west of Greenwich: L0 truncated toward zero", 40.4168, -3.7038, 40.4168, -3.7038, 0},
      {"near 180 degrees", 10.0, 179.5, 10.2, 179.95, 182},
      {"polar band, first zone", 78.2, 15.6, 78.2, 15.6, 18},
      {"polar band, lambda picks zone 33", 78.0, 10.2, 78.5, 23.0, 25},
      {"just below the band", 71.99, 25.0, 71.99, 26.0, 28},
  };
  testing::TempFolder folder;
  for (const auto& c : cases) {
    TrackProjection projection;
    const auto e7 = [](double degrees) { return static_cast<std::int32_t>(std::lround(degrees * 1e7)); };
    // The first point fixes the central meridian. Only the second point's result is compared,
    // which lets a case put its two points on either side of a zone border.
    projection.ProjectTrackPoint(e7(c.first_lat), e7(c.first_lon));
    const ProjectedPoint ours = projection.ProjectTrackPoint(e7(c.lat), e7(c.lon));
    const std::string input = folder.path() + "/in.txt";
    // PROJ reads longitude before latitude.
    std::ofstream(input) << Fixed(c.lon, 7) << ' ' << Fixed(c.lat, 7) << '\n';
    std::vector<std::string> argv = {"proj", "+proj=tmerc", "+lon_0=" + Fixed(c.central, 0), "+k=0.9996", "+x_0=500000",
                                     "+ellps=WGS84", "-f", "%.3f"};
    if (c.lat < 0) argv.push_back("+y_0=10000000");
    argv.push_back(input);
    const std::string text = RunToText(argv, folder.path() + "/out.txt");
    double easting = 0, northing = 0;
    ASSERT_EQ(std::sscanf(text.c_str(), "%lf %lf", &easting, &northing), 2) << c.legend << ": " << text;
    // PROJ prints three decimals. Its values are truncated to whole metres and must lie within 1 m
    // of ours.
    EXPECT_LE(std::abs(ours.easting - std::trunc(easting)), 1) << c.legend;
    EXPECT_LE(std::abs(ours.northing - std::trunc(northing)), 1) << c.legend;
  }
}

}  // namespace
}  // namespace roamsync
