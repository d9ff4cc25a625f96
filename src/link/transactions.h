#pragma once
// The transaction shapes every operation is built from. Each returns what happened; none
// shows anything to the user or touches a global.
#include <cstdint>
#include <functional>
#include <span>

#include "link/command_set.h"
#include "link/frame_receiver.h"
#include "link/serial_link.h"

namespace roamsync {

enum class StepStatus : std::uint8_t {
  kDone,      // answered as the protocol wants
  kFailed,    // no (valid) answer within the time-out and the attempts allowed
  kLinkLost,   // the device went away: no point in trying again
  kCancelled,  // the person asked the command to stop; nothing more is sent
};

// The outcome of a transaction; true only when it was done.
struct StepResult {
  StepStatus status = StepStatus::kFailed;
  explicit operator bool() const { return status == StepStatus::kDone; }
  bool link_lost() const { return status == StepStatus::kLinkLost; }
  bool cancelled() const { return status == StepStatus::kCancelled; }
  // The command cannot go on: the device has gone or the person stopped it.
  bool interrupted() const { return link_lost() || cancelled(); }
};

// How long the line must stay quiet after a failed step before anything else is sent.
inline constexpr unsigned kQuietAfterFailureMs = 250;

// Keeps late replies apart from the answers to later requests. After a failed step, whatever
// arrives is dropped until the line has been quiet for kQuietAfterFailureMs (at most the
// step's time-out); so it is after the first success that follows failures, because the
// replies to the earlier tries may still be on their way.
class LineRecovery {
 public:
  LineRecovery(SerialLink& link, FrameReceiver& rx) : link_(link), rx_(rx) {}
  void AfterFailure(unsigned step_timeout_ms);
  void AfterSuccess(unsigned step_timeout_ms);

 private:
  SerialLink& link_;
  FrameReceiver& rx_;
  bool recovering_ = false;
};

// Waits for the reply of a request by its rule: done when the wanted frame came in time (its
// data is then in rx); failed on time-out or, for a first-frame rule, a good frame of another
// identifier; link lost when the device went away; cancelled when the person stopped it.
StepResult AwaitReply(SerialLink& link, FrameReceiver& rx, ReplyRule rule, std::uint8_t id, unsigned timeout_ms);

// Every transaction below checks for a cancel request before it sends anything and stops
// waiting when one comes (an erase waits to its end).

// Command and acknowledgement: sends the command frame and waits for its reply, up to the
// table's number of attempts.
StepResult CommandWithAck(SerialLink& link, FrameReceiver& rx, const CommandSpec& command);

// Query: sends a command frame (or, for request shapes, the request record) and waits for the
// reply by the table's rule; read the answer from rx before receiving again. A failed query
// leaves the line quiet before it returns.
StepResult Query(SerialLink& link, FrameReceiver& rx, const CommandSpec& command);
StepResult QueryRequest(SerialLink& link, FrameReceiver& rx, const CommandSpec& command, std::uint32_t value,
                        std::uint16_t count, std::uint8_t flag);

// Acknowledged block read of a range (memory read, memory checksum).
struct BlockReadPlan {
  const CommandSpec* command = nullptr;  // MID_READ_MEMORY or MID_CHECKSUM_MEMORY
  std::uint32_t address = 0;
  std::uint32_t length = 0;
  std::uint32_t step = kReadMemoryStep;
  std::uint32_t step_after_failure = 0;  // 0 = keep the step after a failure
  int failure_budget = 3;
  bool clear_every_step = true;          // empty the ring before each step (else once at the start)
  bool nak_on_failure = true;            // answer a missing reply with MID_NAK
};
// Receives one step's reply data at the offset of the step within the range; returns false
// when the reply does not fit the step (too short, too long), which counts as a failure.
using BlockConsumer = std::function<bool(std::uint32_t offset, std::uint32_t step_length,
                                         std::span<const std::uint8_t> reply)>;
using ProgressReport = std::function<void(std::uint32_t bytes_done)>;
struct BlockReadResult {
  std::uint32_t done = 0;  // bytes done: the whole length, or less when the read stopped
  StepResult result;       // done only when the whole length was read
  int failures = 0;        // steps that failed on the way
};
BlockReadResult AcknowledgedBlockRead(SerialLink& link, FrameReceiver& rx, const BlockReadPlan& plan,
                                      const BlockConsumer& consume, const ProgressReport& progress);

// Two-frame write: the built header with the request record (value, count), the fixed pause,
// a MID_DATA frame with the block. The caller awaits the completion reply, inside a
// FrameReceiver::CancelShield: a write once started is seen through.
bool SendTwoFrameWrite(SerialLink& link, Waiting& waiting, const CommandSpec& command, std::uint32_t value, std::uint16_t count,
                       std::span<const std::uint8_t> block);

// Erase of one unit: the built request, the fixed pause, then the wait for MID_DONE. Once the
// request is out, a cancel request waits for the erase to finish.
StepResult EraseUnit(SerialLink& link, FrameReceiver& rx, std::uint32_t address);

}  // namespace roamsync
