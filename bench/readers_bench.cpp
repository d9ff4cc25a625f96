// Reading a full receiver's files back into records: an 8192-point PLT and a 1000-waypoint WPT,
// against gpsbabel reading the same files (into GPX written nowhere) in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>

#include "navdata/formats/ozi.h"
#include "receiver.h"
#include "seed.h"
#include "support/sim_process.h"
#include "tools/process.h"

namespace roamsync {
namespace {

using Clock = std::chrono::steady_clock;
// A fixed time is passed to the waypoint reader, so every run parses the same input the same way,
// whatever the clock says.
const LocalTime kNow{2026, 12, 12, 9, 8, 7};

struct FullFiles {
  std::string plt, wpt;
};

// Seeds a simulated receiver (seed 7, full) and formats its first 8192 track records and 1000
// waypoint slots with our Ozi writers. The results are the texts both readers parse.
FullFiles WrittenFiles() {
  sim::Receiver receiver(sim::Identity{});
  sim::Tables tables = receiver.tables();
  sim::SeedPlan plan;
  plan.seed = 7;
  plan.full = true;
  sim::SeedReceiver(tables, plan);
  const std::uint8_t* track = tables.TrackRecord(0);
  const std::uint8_t* waypoints = tables.WaypointSlot(0);
  return {OziTrackFile({track, 8192 * kRecordSize}, {12345, 0}).text,
          OziWaypointFile({waypoints, 1000 * kRecordSize}, {12345, 1000}).text};
}

// Our reader parses the text in memory, while gpsbabel reads the file written to disk here. Its
// time therefore also covers process start and file reading.
void ReadAgainstGpsbabel(benchmark::State& state, bool track) {
  const FullFiles files = WrittenFiles();
  const std::string& text = track ? files.plt : files.wpt;
  testing::TempFolder folder;
  const std::string path = folder.path() + (track ? "/track.plt" : "/points.wpt");
  std::ofstream(path, std::ios::binary) << text;
  double ours_s = 0, theirs_s = 0;
  std::size_t records = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    const ReadRecords read = track ? ReadOziTrack(text) : ReadOziWaypoints(text, kNow);
    benchmark::DoNotOptimize(read.records.data());
    // Keeps only the last iteration's count. It is reported once, after the loop.
    records = read.stored();
    const auto middle = Clock::now();
    const ProcessResult converted = RunProcess(
        {{"gpsbabel", track ? "-t" : "-w", "-i", "ozi", "-f", path, "-o", "gpx", "-F", "/dev/null"}, std::nullopt, 60000}, {});
    if (!converted.Succeeded()) state.SkipWithError("gpsbabel failed");
    const auto end = Clock::now();
    ours_s += std::chrono::duration<double>(middle - start).count();
    theirs_s += std::chrono::duration<double>(end - middle).count();
    // Only our reading counts as iteration time. gpsbabel's time is reported only through the
    // counters below.
    state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
  }
  const auto n = static_cast<double>(state.iterations());
  state.counters["records"] = static_cast<double>(records);
  state.counters["ours_ms"] = ours_s / n * 1000;
  state.counters["gpsbabel_ms"] = theirs_s / n * 1000;
  // Ratio of the totals over all iterations. A value above 1 means gpsbabel was slower than our
  // reader.
  state.counters["gpsbabel_over_ours"] = theirs_s / ours_s;
}

void BM_ReadPltAgainstGpsbabel(benchmark::State& state) { ReadAgainstGpsbabel(state, true); }
void BM_ReadWptAgainstGpsbabel(benchmark::State& state) { ReadAgainstGpsbabel(state, false); }
BENCHMARK(BM_ReadPltAgainstGpsbabel)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWptAgainstGpsbabel)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace roamsync
