// Arbitrary byte streams through the receive ring and the frame receiver. The first byte sets
// how many bytes reach the ring at a time, so frames are split in every possible way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "link/frame.h"
#include "link/frame_receiver.h"
#include "link/receive_ring.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace roamsync;
  if (size == 0) return 0;
  const std::size_t chunk = 1 + data[0] % 64;
  ++data;
  --size;

  auto ring = std::make_unique<ReceiveRing>();
  auto rx = std::make_unique<FrameReceiver>();
  std::size_t fed = 0;
  while (fed < size) {
    const std::size_t n = ring->Put(data + fed, size - fed < chunk ? size - fed : chunk);
    fed += n;
    for (int byte = ring->GetByte(); byte >= 0; byte = ring->GetByte()) {
      const int result = rx->Step(static_cast<std::uint8_t>(byte));
      if (result >= 0) {
        // A good frame: its data lies inside the buffer and its checksum really matches.
        const auto payload = rx->ReplyPayload();
        if (rx->ReplyLength() + kFrameOverhead + 1 > FrameReceiver::kBufferSize) std::abort();
        const std::uint16_t sum = static_cast<std::uint16_t>((result + FrameChecksum(payload)) & kChecksumMask);
        const std::uint8_t* trailer = payload.data() + payload.size();
        if (sum != LoadU16(trailer) || trailer[2] != kFrameEnd1 || trailer[3] != kFrameEnd2) std::abort();
      } else if (result != kFrameIncomplete && result != kFrameBadEnd && result != kFrameBadChecksum) {
        std::abort();
      }
    }
  }
  return 0;
}
