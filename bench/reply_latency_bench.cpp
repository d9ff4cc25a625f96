// Reply latency over a real pty: from the moment the peer's last byte of a reply is handed to
// the pty until ReceiveFrame returns it. Reports the median and the worst of the replies.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "link/command_set.h"
#include "link/frame.h"
#include "link/frame_receiver.h"
#include "link/pseudo_terminal_posix.h"
#include "link/serial_link.h"

namespace roamsync {
namespace {

void BM_ReplyLatencyOverPty(benchmark::State& state) {
  auto pty = OpenPseudoTerminal();
  if (!pty) {
    state.SkipWithError("no pty");
    return;
  }
  auto link = SerialLink::Open(pty->slave_path, kReceiverPortDefinition);
  if (!link) {
    state.SkipWithError("cannot open the pty slave");
    return;
  }
  FrameReceiver rx;
  std::vector<std::uint8_t> data(32, 0x5A);
  std::vector<std::uint8_t> reply(data.size() + 10);
  reply.resize(BuildFrame(MID_DATA, data, reply));

  std::vector<double> latencies_ms;
  for (auto _ : state) {
    if (write(pty->master_fd, reply.data(), reply.size()) != static_cast<ssize_t>(reply.size())) {
      state.SkipWithError("write failed");
      break;
    }
    const auto sent = std::chrono::steady_clock::now();
    const int id = rx.ReceiveFrame(*link, 1000);
    const auto received = std::chrono::steady_clock::now();
    if (id != MID_DATA) state.SkipWithError("reply lost");
    const double seconds = std::chrono::duration<double>(received - sent).count();
    state.SetIterationTime(seconds);
    latencies_ms.push_back(seconds * 1000.0);
  }
  link->Close();
  ClosePseudoTerminal(*pty);
  if (latencies_ms.empty()) return;
  std::sort(latencies_ms.begin(), latencies_ms.end());
  state.counters["median_ms"] = latencies_ms[latencies_ms.size() / 2];
  state.counters["worst_ms"] = latencies_ms.back();
}
BENCHMARK(BM_ReplyLatencyOverPty)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace roamsync
