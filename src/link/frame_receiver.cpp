#include "link/frame_receiver.h"

#include "link/clock.h"

namespace roamsync {

std::uint64_t FrameReceiver::ElapsedMs(std::uint64_t start_cs) const {
  // Wide enough that no time-out a caller can ask for wraps around.
  return (NowCs() - start_cs) * 10;
}

void FrameReceiver::ResetToHunting() {
  count_ = 0;
  armed_ = false;
}

int FrameReceiver::Step(std::uint8_t byte) {
  if (count_ == 0) {
    if (byte == kFrameStart1 && !armed_) {
      armed_ = true;
    } else if (byte == kFrameStart2 && armed_) {
      buffer_[0] = kFrameStart1;
      buffer_[1] = kFrameStart2;
      count_ = 2;
      armed_ = false;
    } else {
      armed_ = false;  // includes a second A0 in a row
    }
    return kFrameIncomplete;
  }

  buffer_[count_++] = byte;
  if (count_ == 4) {
    length_ = LoadU16(buffer_.data() + 2);
    // The whole frame and the 0 stored after it must fit; known now, so give up now. A length
    // of 0 would leave the frame without an identifier: malformed as well.
    if (length_ == 0 || length_ + kFrameOverhead + 1 > kBufferSize) {
      ResetToHunting();
      return kFrameBadEnd;
    }
  }
  if (count_ < 4 || count_ < length_ + kFrameOverhead) return kFrameIncomplete;

  const std::size_t end = length_ + 6U;
  const bool marks_ok = buffer_[end] == kFrameEnd1 && buffer_[end + 1] == kFrameEnd2;
  ResetToHunting();
  if (!marks_ok) return kFrameBadEnd;
  const std::uint16_t sum = FrameChecksum({buffer_.data() + 4, length_});
  if (sum != LoadU16(buffer_.data() + 4 + length_)) return kFrameBadChecksum;
  buffer_[length_ + kFrameOverhead] = 0;
  reply_length_ = length_;
  return buffer_[4];
}

void FrameReceiver::IdleIfDue(std::uint64_t& last_idle_ms) {
  const std::uint64_t now = clock_.NowMs();
  if (now - last_idle_ms < kIdleIntervalMs) return;
  last_idle_ms = now;
  if (frame_progress_) frame_progress_(count_);
  waiting_.Idle();
}

int FrameReceiver::ReceiveFrame(ByteSource& source, unsigned timeout_ms) {
  const std::uint64_t start = NowCs();
  std::uint64_t last_idle = clock_.NowMs();
  while (true) {
    // Checked at every byte and every poll: Idle is where a cancel request arrives.
    if (CancelRequested()) return kFrameCancelled;
    const int byte = source.GetByte();
    if (byte < 0) {
      if (source.Lost()) return kFrameLinkLost;
      // Wake as soon as a byte arrives rather than sleeping blindly; the time check below
      // keeps the time-out results exactly those of a 20 ms poll.
      source.WaitForBytes(kPollMs);
    } else {
      const int result = Step(static_cast<std::uint8_t>(byte));
      if (result != kFrameIncomplete) return result;
    }
    IdleIfDue(last_idle);
    if (timeout_ms != 0 && ElapsedMs(start) >= timeout_ms) return kFrameTimeout;
  }
}

int FrameReceiver::ReceiveGoodFrame(ByteSource& source, unsigned timeout_ms) {
  const std::uint64_t start = NowCs();
  while (true) {
    const std::uint64_t elapsed = ElapsedMs(start);
    if (timeout_ms != 0 && elapsed >= timeout_ms) return kFrameTimeout;
    const int result = ReceiveFrame(source, timeout_ms == 0 ? 0 : static_cast<unsigned>(timeout_ms - elapsed));
    if (result >= 0 || result == kFrameTimeout || result == kFrameLinkLost || result == kFrameCancelled) return result;
  }
}

int FrameReceiver::WaitForReply(ByteSource& source, std::uint8_t id, unsigned timeout_ms) {
  const std::uint64_t start = NowCs();
  while (true) {
    const std::uint64_t elapsed = ElapsedMs(start);
    if (timeout_ms != 0 && elapsed >= timeout_ms) return kReplyTimedOut;
    // Each frame gets only what is left of the time-out, so frames of other identifiers
    // arriving now and then cannot stretch the wait.
    const int result = ReceiveFrame(source, timeout_ms == 0 ? 0 : static_cast<unsigned>(timeout_ms - elapsed));
    if (result == kFrameLinkLost) return kReplyLinkLost;
    if (result == kFrameCancelled) return kReplyCancelled;
    if (result >= 0 && (id == 0 || result == id)) return kReplyReceived;
  }
}

void FrameReceiver::DiscardUntilQuiet(ByteSource& source, unsigned quiet_ms, unsigned limit_ms) {
  const std::uint64_t start = NowCs();
  std::uint64_t last_byte = start;
  std::uint64_t last_idle = clock_.NowMs();
  while (!source.Lost() && !CancelRequested()) {
    IdleIfDue(last_idle);
    if (source.GetByte() >= 0) {
      last_byte = NowCs();
      continue;
    }
    if (ElapsedMs(last_byte) >= quiet_ms || ElapsedMs(start) >= limit_ms) break;
    source.WaitForBytes(kPollMs);
  }
  ResetToHunting();
}

}  // namespace roamsync
