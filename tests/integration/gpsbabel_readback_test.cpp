// A third party reads what we write: gpsbabel turns every downloaded file back into GPX, and the
// points it finds are the points our files hold. (gpsbabel 1.8 garbles PLT times and pairs an
// RMC with the GGA before it, so only counts and positions are compared, and the NMEA checksums
// are checked here.)
#include <cmath>
#include <regex>

#include "download_fixture.h"
#include "tools/process.h"

namespace roamsync {
namespace {

struct LatLon {
  double lat, lon;
};

std::vector<LatLon> GpxPoints(const std::string& gpx, const std::string& tag) {
  std::vector<LatLon> points;
  const std::regex point("<" + tag + " lat=\"([-0-9.]+)\" lon=\"([-0-9.]+)\"");
  for (std::sregex_iterator it(gpx.begin(), gpx.end(), point), end; it != end; ++it) {
    points.push_back({std::stod((*it)[1]), std::stod((*it)[2])});
  }
  return points;
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::stringstream in(line);
  for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
  return fields;
}

class GpsbabelReadback : public testing::DownloadTest {
 protected:
  // Converts one of our files to GPX with gpsbabel and returns the GPX text.
  std::string ToGpx(const char* kind, const char* format, const std::string& input) {
    const std::string output = out_.path() + "/readback.gpx";
    std::filesystem::remove(output);
    const ProcessResult done =
        RunProcess({{"gpsbabel", kind, "-i", format, "-f", input, "-o", "gpx", "-F", output}, std::nullopt, 60000}, {});
    EXPECT_TRUE(done.Succeeded()) << input << ": gpsbabel " << done.Describe(60000);
    return Read(output);
  }
  static void ExpectSame(const std::vector<LatLon>& ours, const std::vector<LatLon>& theirs, double tolerance,
                         const char* what) {
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    for (std::size_t i = 0; i < ours.size(); ++i) {
      ASSERT_NEAR(ours[i].lat, theirs[i].lat, tolerance) << what << " point " << i;
      ASSERT_NEAR(ours[i].lon, theirs[i].lon, tolerance) << what << " point " << i;
    }
  }
};

TEST_F(GpsbabelReadback, EveryFileReadsBackWithTheSamePoints) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1"}));
  DownloadOptions options = Options();
  options.outputs.gpx = options.outputs.kml = false;
  ASSERT_EQ(Download(options).result, DownloadResult::kDone);
  constexpr double kSevenDecimals = 0.5e-7 + 1e-12;
  constexpr double kSixDecimals = 0.5e-6 + 1e-12;

  std::vector<LatLon> waypoints;
  for (const auto& line : Lines(Read(Dated("N00012345_001.WPT")))) {
    const auto f = Fields(line);
    if (f.size() > 20) waypoints.push_back({std::stod(f[2]), std::stod(f[3])});
  }
  ASSERT_EQ(waypoints.size(), 40u);
  ExpectSame(waypoints, GpxPoints(ToGpx("-w", "ozi", Dated("N00012345_001.WPT")), "wpt"), kSevenDecimals, "WPT");

  std::vector<LatLon> route_points;
  for (const auto& line : Lines(Read(Dated("N00012345_001.RTE")))) {
    const auto f = Fields(line);
    if (f.size() > 6 && f[0] == "W") route_points.push_back({std::stod(f[5]), std::stod(f[6])});
  }
  ASSERT_GT(route_points.size(), 20u);
  ExpectSame(route_points, GpxPoints(ToGpx("-r", "ozi", Dated("N00012345_001.RTE")), "rtept"), kSevenDecimals, "RTE");

  std::vector<LatLon> track;
  for (const auto& line : Lines(Read(Dated("N00012345_001.PLT")))) {
    const auto f = Fields(line);
    if (f.size() == 7 && line.find('-') != std::string::npos) track.push_back({std::stod(f[0]), std::stod(f[1])});
  }
  ASSERT_EQ(track.size(), 3000u);
  ExpectSame(track, GpxPoints(ToGpx("-t", "ozi", Dated("N00012345_001.PLT")), "trkpt"), kSixDecimals, "PLT");

  // NMEA: our own checksums, then the positions at the precision of ddmm.mmmm (under 2e-6 degrees).
  const auto sentences = Lines(Read(Dated("N00012345_001_PLT.NMEA")));
  ASSERT_EQ(sentences.size(), 6000u);
  for (const auto& sentence : sentences) {
    const auto star = sentence.rfind('*');
    ASSERT_NE(star, std::string::npos) << sentence;
    unsigned sum = 0;
    for (std::size_t i = 1; i < star; ++i) sum ^= static_cast<unsigned char>(sentence[i]);
    ASSERT_EQ(std::stoul(sentence.substr(star + 1), nullptr, 16), sum) << sentence;
  }
  // gpsbabel gives each RMC the position of the GGA before it: its points lag ours by one.
  std::vector<LatLon> lagging = {track.front()};
  lagging.insert(lagging.end(), track.begin(), track.end() - 1);
  ExpectSame(lagging, GpxPoints(ToGpx("-t", "nmea", Dated("N00012345_001_PLT.NMEA")), "trkpt"), 2e-6, "NMEA");
}

}  // namespace
}  // namespace roamsync
