// The uploads over a simulated line paced both ways, against what the fixed pauses and the wire
// allow: 1000 waypoints in 67 blocks, and an 8192-point track (erase, write, verification).
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>

#include "device/local_time.h"
#include "navdata/formats/ozi.h"
#include "navdata/record_building.h"
#include "navdata/upload.h"
#include "support/scripted_ui.h"
#include "support/sim_process.h"
#include "timed_ui.h"

namespace roamsync {
namespace {

using bench::Clock;
using bench::Seconds;
using bench::TimedUi;
constexpr double kWire = 11520.0;  // bytes per second, each way
constexpr double kFrame = 8.0;     // marks, length and checksum around identifier and data


std::vector<std::uint8_t> Records(std::size_t n, bool track) {
  std::vector<std::uint8_t> records;
  for (std::size_t i = 0; i < n; ++i) {
    RecordBuilder r;
    r.Type(kWaypointType);
    r.Marks();
    if (!track) r.Name("W" + std::to_string(i));
    r.Latitude(static_cast<std::int32_t>(100000000 + i * 997));
    r.Longitude(static_cast<std::int32_t>(-300000000 + i * 991));
    r.DateTime(2013, 7, 1, static_cast<int>(i / 3600 % 24), static_cast<int>(i / 60 % 60), static_cast<int>(i % 60));
    r.AppendTo(records);
  }
  return records;
}

struct Run {
  double seconds = 0;
  bool done = false;
};

// One upload on a fresh empty receiver; timed from the upload's first log line to its last.
Run Upload(DataKind kind, const std::string& file, const std::string& first_line, const std::string& ports) {
  FrameReceiver rx;
  DeviceSession session(rx, PortMap{ports, ""});
  session.port_text = "COM5";
  TimedUi ui;
  WriteChoices choices;
  choices.waypoints = kind == DataKind::kWaypoints;
  choices.routes = false;
  choices.track = kind == DataKind::kTrack;
  choices.files[static_cast<std::size_t>(kind)] = file;
  const WriteReport report = WriteCommand(session, ui, choices, CurrentLocalTime());
  return {Seconds(ui.First(first_line), ui.First(" Succeeded ")), report.AllDone()};
}

void BM_PacedWaypointUpload(benchmark::State& state) {
  testing::TempFolder ports, files;
  const std::string file = files.path() + "/w.wpt";
  std::ofstream(file, std::ios::binary) << OziWaypointFile(Records(1000, false), {12345, 0}).text;
  for (auto _ : state) {
    testing::SimProcess sim(ports.path(), 5, {"--empty", "--baud-pacing", "--pace-requests"});
    if (!sim.ok()) return state.SkipWithError("the simulator did not start");
    const Run run = Upload(DataKind::kWaypoints, file, "Write Waypoint", ports.path());
    if (!run.done) state.SkipWithError("the upload failed");
    state.SetIterationTime(run.seconds);
    // Per block the fixed 750 + 100 ms; the header, the 480 bytes of records (42 ms on the wire)
    // and the two answers all travel inside those pauses. Then the device information.
    const double blocks = 67;
    const double bound = blocks * 0.850 + ((kFrame + 1) + (kFrame + 1 + 32)) / kWire;
    state.counters["upload_s"] = run.seconds;
    state.counters["bound_s"] = bound;
    state.counters["share_of_bound"] = bound / run.seconds;
  }
}
BENCHMARK(BM_PacedWaypointUpload)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

void BM_PacedTrackUpload(benchmark::State& state) {
  testing::TempFolder ports, files;
  const std::string file = files.path() + "/t.plt";
  std::ofstream(file, std::ios::binary) << OziTrackFile(Records(8192, true), {12345, 0}).text;
  for (auto _ : state) {
    testing::SimProcess sim(ports.path(), 5, {"--empty", "--baud-pacing", "--pace-requests"});
    if (!sim.ok()) return state.SkipWithError("the simulator did not start");
    const Run run = Upload(DataKind::kTrack, file, " Create", ports.path());
    if (!run.done) state.SkipWithError("the upload failed");
    state.SetIterationTime(run.seconds);
    // Device information before the erase; two units of 4 s each and 1 s after; 65 steps of a
    // header, 10 ms and the data, each answered with MID_DONE; five checksum steps; the device
    // information.
    const double info = (kFrame + 1) + (kFrame + 1 + 32);
    const double erase = 2 * ((kFrame + 1 + 7) / kWire + 4.0 + (kFrame + 1) / kWire) + 1.0;
    // (each step's header crosses the line inside its 10 ms pause)
    const double write = 65 * (0.010 + ((kFrame + 1) + (kFrame + 1)) / kWire) + 262144 / kWire;
    const double verify = 5 * ((kFrame + 1 + 7) + (kFrame + 1 + 4) + (kFrame + 1)) / kWire;
    const double bound = 2 * info / kWire + erase + write + verify;
    state.counters["upload_s"] = run.seconds;
    state.counters["bound_s"] = bound;
    state.counters["share_of_bound"] = bound / run.seconds;
    state.counters["verify_bound_s"] = verify;
  }
}
BENCHMARK(BM_PacedTrackUpload)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace roamsync
