// How fast the ring and the frame receiver take apart a stream of memory-read replies.
// The wire brings 11 520 bytes/s; the CPU side must be far faster.
#include <benchmark/benchmark.h>

#include <vector>

#include "link/command_set.h"
#include "link/frame.h"
#include "link/frame_receiver.h"
#include "link/receive_ring.h"

namespace roamsync {
namespace {

void BM_RingAndFrameReceiver(benchmark::State& state) {
  const std::size_t data_size = static_cast<std::size_t>(state.range(0));
  std::vector<std::uint8_t> data(data_size);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31);
  std::vector<std::uint8_t> frame(data_size + 10);
  frame.resize(BuildFrame(MID_DATA, data, frame));

  auto ring = std::make_unique<ReceiveRing>();
  auto rx = std::make_unique<FrameReceiver>();
  for (auto _ : state) {
    ring->Put(frame.data(), frame.size());
    const int id = rx->ReceiveFrame(*ring, 1000);
    if (id != MID_DATA) state.SkipWithError("frame lost");
    benchmark::DoNotOptimize(rx->ReplyData());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame.size()));
}
BENCHMARK(BM_RingAndFrameReceiver)->Arg(32)->Arg(512)->Arg(kReadMemoryStep);

}  // namespace
}  // namespace roamsync
