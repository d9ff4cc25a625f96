// The companion tool: a 20000-record log read over the paced simulator against the wire, and
// the runner's own share of a tool run (op 16), over 20 runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "link/frame.h"
#include "support/scripted_ui.h"
#include "support/sim_process.h"
#include "tools/companion_tool.h"
#include "tools/process.h"

namespace roamsync {
namespace {

using Clock = std::chrono::steady_clock;
constexpr double kWire = 11520.0;

double Seconds(Clock::time_point from, Clock::time_point to) { return std::chrono::duration<double>(to - from).count(); }

// The log body (op 1) as the tool reads it: 40 requests of 512 records, each reply a frame.
// The connection's own fixed pauses (the 1 s settle of the handshake and the pauses of its
// close) are counted in the bound too.
void BM_PacedLogBody(benchmark::State& state) {
  testing::TempFolder ports, out;
  testing::SimProcess sim(ports.path(), 5, {"--seed", "1", "--log-records", "20000", "--baud-pacing"});
  if (!sim.ok()) return state.SkipWithError("the simulator did not start");
  const std::string tool = FindCompanionTool(ROAMSYNC_RSX_FOLDER, "");
  for (auto _ : state) {
    ProcessRequest request;
    request.argv = {tool, "-C", "5", "-L", out.path() + "/log.sb1"};
    request.time_limit_ms = 300000;
    setenv("ROAMSYNC_PORTS", ports.path().c_str(), 1);
    const auto start = Clock::now();
    const ProcessResult result = RunProcess(request, [] {});
    const double seconds = Seconds(start, Clock::now());
    if (!result.Succeeded()) state.SkipWithError("rsx failed");
    state.SetIterationTime(seconds);
    const double replies = 40 * (kFrameOverhead + 1) + 20000.0 * 32;
    const double bound = replies / kWire + 1.0 + 2 * 0.25;
    state.counters["body_s"] = seconds;
    state.counters["bound_s"] = bound;
    state.counters["share_of_bound"] = bound / seconds;
  }
}
BENCHMARK(BM_PacedLogBody)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Op 16 through the runner against the same tool run directly: what the runner adds besides
// the gauge's finishing run (64 steps of 10 ms after a good run), median of 20.
void BM_RunnerOverhead(benchmark::State& state) {
  testing::TempFolder start;
  ToolContext tool;
  tool.startup_directory = start.path();
  tool.fallback_folder = start.path() + "/cache";
  tool.tool = FindCompanionTool(ROAMSYNC_RSX_FOLDER, "");
  for (auto _ : state) {
    std::vector<double> direct, runner, gauge;
    for (int i = 0; i < 20; ++i) {
      ProcessRequest request;
      request.argv = {tool.tool, "-V"};
      request.stdout_file = start.path() + "/direct";
      auto t0 = Clock::now();
      RunProcess(request, [] {});
      direct.push_back(Seconds(t0, Clock::now()));

      struct Stamps : testing::ScriptedUi {
        Clock::time_point first_progress{};
        void ReportProgress(std::int64_t value) override {
          if (first_progress == Clock::time_point{}) first_progress = Clock::now();
          testing::ScriptedUi::ReportProgress(value);
        }
      } timed;
      t0 = Clock::now();
      RunToolCommand(tool, timed, {"-V"}, "-V ", 10, 5);
      const auto t1 = Clock::now();
      runner.push_back(Seconds(t0, timed.first_progress));  // to the end of the tool's run
      gauge.push_back(Seconds(timed.first_progress, t1));
    }
    std::sort(direct.begin(), direct.end());
    std::sort(runner.begin(), runner.end());
    std::sort(gauge.begin(), gauge.end());
    state.SetIterationTime(runner[10]);
    state.counters["direct_ms"] = direct[10] * 1000;
    state.counters["runner_ms"] = runner[10] * 1000;
    state.counters["overhead_ms"] = (runner[10] - direct[10]) * 1000;
    state.counters["gauge_finish_ms"] = gauge[10] * 1000;
  }
}
BENCHMARK(BM_RunnerOverhead)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace roamsync
