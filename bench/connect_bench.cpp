// Connect against the simulated receiver: the time from the call to its return. One second of
// it is the settling pause the receiver needs after the handshake; the rest is ours.
#include <benchmark/benchmark.h>

#include <chrono>

#include "device/connect.h"
#include "support/sim_process.h"
#include "support/scripted_ui.h"

namespace roamsync {
namespace {

void BM_Connect(benchmark::State& state) {
  testing::TempFolder ports;
  testing::SimProcess sim(ports.path(), 5, {"--seed", "1"});
  if (!sim.ok()) {
    state.SkipWithError("the simulator did not start");
    return;
  }
  FrameReceiver rx;
  DeviceSession session(rx, PortMap{ports.path(), ""});
  session.port_text = "COM5";
  testing::ScriptedUi ui;
  double total_ms = 0;
  double worst_ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const bool connected = Connect(session, ui, true);
    const auto end = std::chrono::steady_clock::now();
    state.PauseTiming();
    if (!connected) state.SkipWithError("no connection");
    Disconnect(session, ui);
    state.ResumeTiming();
    const double ms = std::chrono::duration<double, std::milli>(end - start).count();
    state.SetIterationTime(ms / 1000.0);
    total_ms += ms;
    worst_ms = std::max(worst_ms, ms);
  }
  const double mean = total_ms / static_cast<double>(state.iterations());
  state.counters["overhead_ms"] = mean - 1000.0;
  state.counters["worst_overhead_ms"] = worst_ms - 1000.0;
}
BENCHMARK(BM_Connect)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace roamsync
