// Backup and restore over the paced simulator, each against what the wire and the fixed pauses
// allow, and the time the verification of a restore adds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>

#include "device/memory_commands.h"
#include "support/scripted_ui.h"
#include "support/sim_process.h"
#include "timed_ui.h"

namespace roamsync {
namespace {

using bench::Clock;
using bench::Seconds;
using bench::TimedUi;
constexpr double kWireBytesPerSecond = 11520.0;
constexpr double kFrameBytes = 9.0;
constexpr double kConnectAndCloseS = 1.0 + 0.5;  // the settle pause after the handshake, two close pauses


void BM_PacedBackup(benchmark::State& state) {
  testing::TempFolder ports, out;
  testing::SimProcess sim(ports.path(), 5, {"--seed", "1", "--baud-pacing"});
  if (!sim.ok()) return state.SkipWithError("the simulator did not start");
  for (auto _ : state) {
    FrameReceiver rx;
    DeviceSession session(rx, PortMap{ports.path(), ""});
    session.port_text = "COM5";
    TimedUi ui;
    ui.paths = {out.path() + "/backup.dat"};
    const auto start = Clock::now();
    if (BackupCommand(session, ui, out.path()) != MemoryOutcome::kDone) state.SkipWithError("the backup failed");
    const double seconds = Seconds(start, Clock::now());
    state.SetIterationTime(seconds);
    const double wire = (0x40000 + 16 * kFrameBytes) / kWireBytesPerSecond + kConnectAndCloseS;
    state.counters["backup_s"] = seconds;
    state.counters["bound_s"] = wire;
    state.counters["share_of_bound"] = wire / seconds;
  }
}
BENCHMARK(BM_PacedBackup)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Restores the backup of a receiver seeded as given; the lower bound counts the erase of two
// 128 KiB units (4 s pause each, 1 s after), each block sent (17 write steps with their 10 ms
// pause) and its 200 ms pause, the connection's fixed pauses, and no verification.
void PacedRestore(benchmark::State& state, const std::vector<std::string>& seed) {
  testing::TempFolder ports, out;
  std::vector<std::string> args = seed;
  args.push_back("--baud-pacing");
  testing::SimProcess sim(ports.path(), 5, args);
  if (!sim.ok()) return state.SkipWithError("the simulator did not start");
  const std::string backup = out.path() + "/backup.dat";
  {
    FrameReceiver rx;
    DeviceSession session(rx, PortMap{ports.path(), ""});
    session.port_text = "COM5";
    testing::ScriptedUi ui;
    ui.paths = {backup};
    if (BackupCommand(session, ui, out.path()) != MemoryOutcome::kDone) return state.SkipWithError("no backup");
  }
  std::ifstream in(backup, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int blocks_sent = 0;
  for (std::size_t at = 0; at < bytes.size(); at += 0x10000) {
    blocks_sent += bytes.substr(at, 0x10000).find_first_not_of('\xFF') != std::string::npos ? 1 : 0;
  }
  for (auto _ : state) {
    FrameReceiver rx;
    DeviceSession session(rx, PortMap{ports.path(), ""});
    session.port_text = "COM5";
    TimedUi ui;
    ui.paths = {backup};
    bool toggle = false;
    const auto start = Clock::now();
    if (RestoreCommand(session, ui, out.path(), toggle) != MemoryOutcome::kDone) state.SkipWithError("the restore failed");
    const double seconds = Seconds(start, Clock::now());
    state.SetIterationTime(seconds);
    const double bound = 2 * 4.0 + 1.0 + blocks_sent * (17 * 0.010 + 0.2) + (4 - blocks_sent) * 0.2 + kConnectAndCloseS;
    state.counters["restore_s"] = seconds;
    state.counters["blocks_sent"] = blocks_sent;
    state.counters["bound_s"] = bound;
    state.counters["verify_s"] = Seconds(ui.First(" of 262144 bytes"), ui.First("Write verified"));
  }
}
void BM_PacedRestoreSeed1(benchmark::State& state) { PacedRestore(state, {"--seed", "1"}); }
void BM_PacedRestoreFull(benchmark::State& state) { PacedRestore(state, {"--seed", "1", "--full"}); }
BENCHMARK(BM_PacedRestoreSeed1)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_PacedRestoreFull)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
}  // namespace roamsync
