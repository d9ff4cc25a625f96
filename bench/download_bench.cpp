// The download of a full receiver over the paced simulator, phase by phase against what the
// wire allows; and our track formatting against gpsbabel's conversion of the same file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "link/command_set.h"
#include "link/transactions.h"
#include "navdata/download.h"
#include "navdata/formats/nmea.h"
#include "navdata/formats/ozi.h"
#include "receiver.h"
#include "seed.h"
#include "support/scripted_ui.h"
#include "support/sim_process.h"
#include "tools/process.h"

namespace roamsync {
namespace {

using Clock = std::chrono::steady_clock;
// Every wire bound below divides a byte count by this rate, so it is the speed the paced simulator
// is taken to deliver.
constexpr double kWireBytesPerSecond = 11520.0;
constexpr double kFrameBytes = 9.0;  // marks, length, identifier, checksum

// Remembers when each log line came and when the track read finished.
class TimedUi : public testing::ScriptedUi {
 public:
  // Each logged line with the time it arrived, in arrival order. At returns the first match, so a
  // line logged twice is timed from its first appearance.
  std::vector<std::pair<std::string, Clock::time_point>> stamps;
  // Zero turns the track stamp off. The benchmark sets it to the track's full size, so
  // track_read_done is set when progress reports exactly that many bytes.
  std::uint32_t track_bytes = 0;
  Clock::time_point track_read_done{};
  void LogMessage(std::string_view line) override {
    stamps.emplace_back(std::string(line), Clock::now());
    testing::ScriptedUi::LogMessage(line);
  }
  // Progress is not passed on to the scripted base here. If the total is reported more than once,
  // the stamp moves to the last such report.
  void ReportProgress(std::int64_t value) override {
    if (track_bytes != 0 && value == track_bytes) track_read_done = Clock::now();
  }
  // Matches the whole line exactly. A line that never came gives a default time point, and any
  // phase measured from or to it is then meaningless.
  Clock::time_point At(const std::string& line) const {
    for (const auto& [text, when] : stamps) {
      if (text == line) return when;
    }
    return {};
  }
};

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// Bytes the receiver sends for the routes: each reply's data and frame.
double RouteReplyBytes(const std::string& port, int routes) {
  auto link = SerialLink::Open(port, kReceiverPortDefinition);
  if (!link) return 0;
  FrameReceiver rx;
  double bytes = 0;
  for (int r = 0; r < routes; ++r) {
    if (QueryRequest(*link, rx, *FindCommand(MID_READ_ROUTE), static_cast<std::uint32_t>(r), 0, 1)) {
      bytes += static_cast<double>(rx.ReplyPayload().size()) + kFrameBytes;
    }
  }
  link->Close();
  return bytes;
}

void BM_FullReceiverPacedDownload(benchmark::State& state) {
  testing::TempFolder ports;
  testing::TempFolder out;
  testing::SimProcess sim(ports.path(), 5, {"--seed", "1", "--full", "--baud-pacing"});
  if (!sim.ok()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  // Measured once before the timed download. The routes depend only on the seed, so the same bytes
  // are read again inside the download.
  const double route_bytes = RouteReplyBytes(sim.port_link(), 20);
  for (auto _ : state) {
    FrameReceiver rx;
    DeviceSession session(rx, PortMap{ports.path(), ""});
    session.port_text = "COM5";
    TimedUi ui;
    // 8192 points of 32 bytes, that is 262144 bytes: the last progress value of the track read.
    ui.track_bytes = 8192 * 32;
    DownloadOptions options;
    options.output_folder = out.path() + "/";
    options.outputs = {true, false, false, true, true};  // the transfer and our own files, no converter
    SequenceCounter counter;
    const auto start = Clock::now();
    const DownloadReport report = DownloadNavigationData(session, ui, options, counter);
    const auto end = Clock::now();
    if (report.result != DownloadResult::kDone) state.SkipWithError("download failed");
    state.SetIterationTime(Seconds(start, end));

    // 62 × 16 + 8 = 1000 waypoints of 32 bytes, which is 32000 bytes, plus one 9-byte frame for
    // each of the 63 blocks.
    const double waypoint_bytes = 32000 + 63 * kFrameBytes;  // 62 blocks of 16 and one of 8
    // The track arrives in 16 replies: 262144 + 16 × 9 = 262288 bytes, about 22.8 s at 11520
    // bytes/s.
    const double track_bytes = 8192 * 32 + 16 * kFrameBytes;
    // Each phase runs from its own log line to the next phase's line, so a changed log text leaves
    // these counters wrong.
    const double waypoints_s = Seconds(ui.At("Read Waypoint..."), ui.At("Read route"));
    const double routes_s = Seconds(ui.At("Read route"), ui.At("Read Track"));
    const double track_read_s = Seconds(ui.At("Read Track"), ui.track_read_done);
    state.counters["total_s"] = Seconds(start, end);
    state.counters["waypoints_s"] = waypoints_s;
    state.counters["waypoints_wire_s"] = waypoint_bytes / kWireBytesPerSecond + 0.1;  // and its 100 ms pause
    state.counters["routes_s"] = routes_s;
    state.counters["routes_wire_s"] = route_bytes / kWireBytesPerSecond + 0.1;
    state.counters["track_read_s"] = track_read_s;
    state.counters["track_wire_s"] = track_bytes / kWireBytesPerSecond;
    // A share near 1 means the track read runs at wire speed. A smaller share is time spent beyond
    // the wire.
    state.counters["track_wire_share"] = track_bytes / kWireBytesPerSecond / track_read_s;
    // Fixed pauses: 1 s after the handshake, 2 x 250 ms closing the link, plus the phases' wire time.
    state.counters["total_wire_s"] = (waypoint_bytes + route_bytes + track_bytes) / kWireBytesPerSecond + 0.2 + 1.5;
  }
}
BENCHMARK(BM_FullReceiverPacedDownload)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Seeds an in-memory simulated receiver (seed 7, full) and copies 8192 records of 32 bytes from
// the first track record on. No port or process is involved.
std::vector<std::uint8_t> SeededTrack() {
  sim::Receiver receiver(sim::Identity{});
  sim::Tables tables = receiver.tables();
  sim::SeedPlan plan;
  plan.seed = 7;
  plan.full = true;
  sim::SeedReceiver(tables, plan);
  const std::uint8_t* first = tables.TrackRecord(0);
  return {first, first + 8192 * 32};
}

// Only our formatting counts as iteration time. gpsbabel's conversion of the same PLT is timed
// alongside it and reported in the counters.
void BM_TrackTextsAgainstGpsbabel(benchmark::State& state) {
  const auto track = SeededTrack();
  testing::TempFolder folder;
  const std::string plt = folder.path() + "/track.plt";
  {
    std::string text = OziTrackHeader(1);
    OziTrackText(track, text);
    std::ofstream(plt, std::ios::binary) << text;
  }
  double ours_s = 0, theirs_s = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::string plt_text, nmea_text;
    // 192 bytes per point plus 256 for the header. This keeps reallocation out of the timed part
    // while lines stay within that size.
    plt_text.reserve(8192 * 192 + 256);
    nmea_text.reserve(8192 * 192 + 256);
    OziTrackText(track, plt_text);
    FormatNmea(track, nmea_text);
    benchmark::DoNotOptimize(nmea_text.data());
    const auto middle = Clock::now();
    // gpsbabel's time includes starting its process and reading and writing files, not just the
    // conversion.
    const ProcessResult converted = RunProcess(
        {{"gpsbabel", "-t", "-i", "ozi", "-f", plt, "-o", "nmea", "-F", folder.path() + "/out.nmea"}, std::nullopt, 60000}, {});
    if (!converted.Succeeded()) state.SkipWithError("gpsbabel failed");
    const auto end = Clock::now();
    ours_s += Seconds(start, middle);
    theirs_s += Seconds(middle, end);
    state.SetIterationTime(Seconds(start, middle));
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["ours_ms"] = ours_s / n * 1000;
  state.counters["gpsbabel_ms"] = theirs_s / n * 1000;
  // Ratio of the totals over all iterations. A value above 1 means gpsbabel took longer.
  state.counters["gpsbabel_over_ours"] = theirs_s / ours_s;
}
BENCHMARK(BM_TrackTextsAgainstGpsbabel)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace roamsync
