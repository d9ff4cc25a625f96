#pragma once
// Finds frames in the received byte stream, one byte at a time.
// Error policy: while hunting, anything but A0 A2 is dropped; a frame that announces more than
// the buffer holds, ends without B0 B3 or fails its checksum is dropped whole, and hunting
// starts again at the next byte. A time-out keeps a partial frame so the next call continues it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/byte_stream.h"
#include "link/frame.h"

namespace roamsync {

// Results of ReceiveFrame besides an identifier 0..255.
inline constexpr int kFrameTimeout = -1;
inline constexpr int kFrameBadEnd = -4;  // wrong end mark, length 0, or longer than the buffer
inline constexpr int kFrameBadChecksum = -5;
// Result of Step while the current frame is not finished.
inline constexpr int kFrameIncomplete = -100;

// Results of WaitForReply.
inline constexpr int kReplyReceived = 0;
inline constexpr int kReplyTimedOut = 1;

class FrameReceiver {
 public:
  static constexpr std::size_t kBufferSize = 0x8000 + 2;
  static constexpr unsigned kPollMs = 20;  // longest wait for the next byte between time checks

  // Advances the receiver by one byte. Returns an identifier when a good frame completes,
  // kFrameBadEnd or kFrameBadChecksum when one is rejected, else kFrameIncomplete.
  int Step(std::uint8_t byte);

  // Runs the receiver until a frame completes or timeout_ms pass (10 ms resolution).
  // Returns the identifier of a good frame, kFrameTimeout, kFrameBadEnd or kFrameBadChecksum.
  // A time-out of 0 waits without limit.
  int ReceiveFrame(ByteSource& source, unsigned timeout_ms);

  // Receives until a good frame with identifier id arrives (id 0 takes any good frame):
  // kReplyReceived, or kReplyTimedOut once timeout_ms have passed. Other frames are skipped.
  int WaitForReply(ByteSource& source, std::uint8_t id, unsigned timeout_ms);

  // The last good frame: its L (identifier + data) and its data (L - 1 bytes).
  std::uint16_t ReplyLength() const { return reply_length_; }
  const std::uint8_t* ReplyData() const { return buffer_.data() + kFrameHeaderSize; }
  std::span<const std::uint8_t> ReplyPayload() const {
    return {ReplyData(), reply_length_ == 0 ? 0U : reply_length_ - 1U};
  }

  bool Hunting() const { return count_ == 0; }

 private:
  void ResetToHunting();

  bool armed_ = false;
  std::size_t count_ = 0;     // bytes of the current frame stored; 0 while hunting
  std::uint16_t length_ = 0;  // L of the current frame
  std::uint16_t reply_length_ = 0;
  std::array<std::uint8_t, kBufferSize> buffer_{};
};

}  // namespace roamsync
