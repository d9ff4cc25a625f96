#pragma once
// Finds frames in the received byte stream, one byte at a time.
// Error policy: while hunting, anything but A0 A2 is dropped; a frame that announces more than
// the buffer holds, ends without B0 B3 or fails its checksum is dropped whole, and hunting
// starts again at the next byte. A time-out keeps a partial frame so the next call continues it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

#include "link/byte_stream.h"
#include "link/clock.h"
#include "link/frame.h"
#include "link/waiting.h"

namespace roamsync {

// Results of ReceiveFrame besides an identifier 0..255.
inline constexpr int kFrameTimeout = -1;
inline constexpr int kFrameBadEnd = -4;  // wrong end mark, length 0, or longer than the buffer
inline constexpr int kFrameBadChecksum = -5;
inline constexpr int kFrameLinkLost = -6;  // the device has gone; nothing more will arrive
inline constexpr int kFrameCancelled = -7;  // the person asked the command to stop
// Result of Step while the current frame is not finished.
inline constexpr int kFrameIncomplete = -100;

// Results of WaitForReply.
inline constexpr int kReplyReceived = 0;
inline constexpr int kReplyTimedOut = 1;
inline constexpr int kReplyLinkLost = 2;
inline constexpr int kReplyCancelled = 3;

class FrameReceiver {
 public:
  static constexpr std::size_t kBufferSize = 0x8000 + 2;
  static constexpr unsigned kPollMs = 20;  // longest wait for the next byte between time checks

  // waiting hears from every wait (Idle at least every kIdleIntervalMs) and may cancel it.
  explicit FrameReceiver(const Clock& clock = SystemClock(), Waiting& waiting = NoWaiting())
      : clock_(clock), waiting_(waiting) {}

  // While one lives, the waits of this receiver ignore cancel requests: an erase or a write
  // step is always waited for to its end, so the receiver is never left in the middle of one.
  class CancelShield {
   public:
    explicit CancelShield(FrameReceiver& rx) : rx_(rx) { ++rx_.shields_; }
    ~CancelShield() { --rx_.shields_; }
    CancelShield(const CancelShield&) = delete;
    CancelShield& operator=(const CancelShield&) = delete;

   private:
    FrameReceiver& rx_;
  };

  // While one lives, each Idle of a wait also reports how many bytes of the frame being
  // received have come, so a long reply can move a progress display before it is complete.
  class FrameProgress {
   public:
    FrameProgress(FrameReceiver& rx, std::function<void(std::size_t)> report) : rx_(rx) {
      rx_.frame_progress_ = std::move(report);
    }
    ~FrameProgress() { rx_.frame_progress_ = nullptr; }
    FrameProgress(const FrameProgress&) = delete;
    FrameProgress& operator=(const FrameProgress&) = delete;

   private:
    FrameReceiver& rx_;
  };

  // True when the person asked the command to stop and no CancelShield holds the waits.
  bool CancelRequested() const { return shields_ == 0 && waiting_.CancelRequested(); }
  Waiting& waiting() { return waiting_; }

  // Advances the receiver by one byte. Returns an identifier when a good frame completes,
  // kFrameBadEnd or kFrameBadChecksum when one is rejected, else kFrameIncomplete.
  int Step(std::uint8_t byte);

  // Runs the receiver until a frame completes or timeout_ms pass (10 ms resolution).
  // Returns the identifier of a good frame, kFrameTimeout, kFrameBadEnd, kFrameBadChecksum,
  // kFrameLinkLost as soon as the source is lost, or kFrameCancelled as soon as a cancel is
  // requested (the partial frame is kept, as at a time-out). A time-out of 0 waits without limit; any
  // other ends within the time-out plus one poll.
  int ReceiveFrame(ByteSource& source, unsigned timeout_ms);

  // Receives until a good frame arrives, skipping frames rejected for their end mark or
  // checksum (line noise): its identifier, kFrameTimeout or kFrameLinkLost. The first good
  // frame counts, whatever its identifier. The time-out covers the whole wait. Also
  // kFrameCancelled.
  int ReceiveGoodFrame(ByteSource& source, unsigned timeout_ms);

  // Receives until a good frame with identifier id arrives (id 0 takes any good frame):
  // kReplyReceived, kReplyTimedOut once timeout_ms have passed, kReplyLinkLost or
  // kReplyCancelled. Other
  // frames are skipped; the time-out covers the whole wait, not each frame.
  int WaitForReply(ByteSource& source, std::uint8_t id, unsigned timeout_ms);

  // After a failed step: takes and drops every byte until none has come for quiet_ms (or
  // limit_ms have passed, the source is lost or a cancel is requested), then starts hunting
  // afresh. A reply that
  // comes late is thus never taken for the answer to the next request.
  void DiscardUntilQuiet(ByteSource& source, unsigned quiet_ms, unsigned limit_ms);

  // Drops a partly received frame and starts hunting for the next start mark.
  void Reset() { ResetToHunting(); }

  // The last good frame: its L (identifier + data) and its data (L - 1 bytes).
  std::uint16_t ReplyLength() const { return reply_length_; }
  const std::uint8_t* ReplyData() const { return buffer_.data() + kFrameHeaderSize; }
  std::span<const std::uint8_t> ReplyPayload() const {
    return {ReplyData(), reply_length_ == 0 ? 0U : reply_length_ - 1U};
  }

  bool Hunting() const { return count_ == 0; }

 private:
  void ResetToHunting();
  // Milliseconds since start_cs, at the 10 ms resolution of the reply clock.
  std::uint64_t ElapsedMs(std::uint64_t start_cs) const;
  std::uint64_t NowCs() const { return clock_.NowMs() / 10; }
  // Calls the waiting's Idle (and the frame progress) when kIdleIntervalMs have passed since
  // last_idle_ms.
  void IdleIfDue(std::uint64_t& last_idle_ms);

  const Clock& clock_;
  Waiting& waiting_;
  int shields_ = 0;
  std::function<void(std::size_t)> frame_progress_;
  bool armed_ = false;
  std::size_t count_ = 0;     // bytes of the current frame stored; 0 while hunting
  std::uint16_t length_ = 0;  // L of the current frame
  std::uint16_t reply_length_ = 0;
  std::array<std::uint8_t, kBufferSize> buffer_{};
};

}  // namespace roamsync
