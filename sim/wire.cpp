#include "wire.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "link/frame.h"

namespace roamsync::sim {

namespace {
constexpr std::size_t kPacingChunk = 32;  // bytes written per paced step, about 2.8 ms of wire
constexpr std::uint8_t kNoiseAvoided = 0xA0;  // noise never looks like the start of a frame
}  // namespace

Wire::Wire(ByteSink& sink, FaultPlan& faults, bool baud_pacing)
    : sink_(sink), faults_(faults), pacing_(baud_pacing), unplug_after_(faults.UnplugAfter()) {}

void Wire::Reply(std::uint8_t request_id, std::uint8_t reply_id, std::span<const std::uint8_t> data) {
  if (unplugged_) return;
  const ReplyFate fate = faults_.NextReply(request_id);
  if (fate.drop) return;
  if (fate.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fate.delay_ms));

  if (fate.noise_bytes > 0) {
    std::vector<std::uint8_t> noise(fate.noise_bytes);
    for (auto& b : noise) {
      b = static_cast<std::uint8_t>(faults_.random().Next());
      if (b == kNoiseAvoided && !fate.false_start) b = 0x5F;
    }
    if (fate.false_start) {
      // Start mark and a length that makes the receiver take what follows as frame data.
      noise[0] = kFrameStart1;
      noise[1] = kFrameStart2;
      StoreU16(noise.data() + 2, kFalseStartLength);
    }
    Send(noise);
  }

  // The data a stale reply carries is that of the reply before it to the same request.
  std::vector<std::uint8_t>& previous = previous_[request_id];
  const std::vector<std::uint8_t> truth(data.begin(), data.end());
  if (fate.stale && !previous.empty()) data = previous;
  if (fate.cut_short) data = data.first(data.size() / 2);
  std::vector<std::uint8_t> frame(data.size() + kFrameOverhead + 2);
  frame.resize(BuildFrame(reply_id, data, frame));
  if (fate.bad_checksum) frame[frame.size() - 4] ^= 0x01;
  if (fate.bad_end) frame[frame.size() - 1] = 0xB2;
  Send(frame);
  previous = truth;
}

void Wire::Arrived(std::size_t bytes) {
  if (!pace_incoming_) return;
  using Clock = std::chrono::steady_clock;
  incoming_done_ = std::max(incoming_done_, Clock::now()) +
                   std::chrono::nanoseconds((bytes * 1'000'000'000 + kWireBytesPerSecond - 1) / kWireBytesPerSecond);
  std::this_thread::sleep_until(incoming_done_);
}

void Wire::Send(std::span<const std::uint8_t> bytes) {
  using Clock = std::chrono::steady_clock;
  if (unplug_after_) {
    const std::uint64_t left = *unplug_after_ > sent_ ? *unplug_after_ - sent_ : 0;
    if (bytes.size() >= left) {
      bytes = bytes.first(static_cast<std::size_t>(left));
      unplugged_ = true;
    }
  }
  // The schedule restarts only when the wire was idle before this block. Within a block it is
  // absolute: a sleep that woke late (a busy machine can be tens of milliseconds late) is made up
  // by the chunks after it, so the block as a whole takes exactly its wire time.
  if (pacing_ && next_slot_ < Clock::now()) next_slot_ = Clock::now();
  while (!bytes.empty()) {
    const std::size_t n = pacing_ ? std::min(kPacingChunk, bytes.size()) : bytes.size();
    if (pacing_) {
      std::this_thread::sleep_until(next_slot_);
      next_slot_ += std::chrono::nanoseconds((n * 1'000'000'000 + kWireBytesPerSecond - 1) / kWireBytesPerSecond);
    }
    if (!sink_.Write(bytes.data(), n)) return;
    sent_ += n;
    bytes = bytes.subspan(n);
  }
}

}  // namespace roamsync::sim
