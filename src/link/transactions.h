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

// Waits for the reply of a request by its rule: true when the wanted frame came in time
// (its data is then in rx), false on time-out or, for a first-frame rule, any other frame.
bool AwaitReply(SerialLink& link, FrameReceiver& rx, ReplyRule rule, std::uint8_t id, unsigned timeout_ms);

// Command and acknowledgement: sends the command frame and waits for its reply, up to the
// table's number of attempts. True when answered.
bool CommandWithAck(SerialLink& link, FrameReceiver& rx, const CommandSpec& command);

// Query: sends a command frame (or, for request shapes, the request record) and waits for the
// reply by the table's rule. True when answered; read the answer from rx before receiving again.
bool Query(SerialLink& link, FrameReceiver& rx, const CommandSpec& command);
bool QueryRequest(SerialLink& link, FrameReceiver& rx, const CommandSpec& command, std::uint32_t value,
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
// when the reply does not fit the step (too short), which counts as a failure.
using BlockConsumer = std::function<bool(std::uint32_t offset, std::uint32_t step_length,
                                         std::span<const std::uint8_t> reply)>;
using ProgressReport = std::function<void(std::uint32_t bytes_done)>;
// Returns the number of bytes done: the whole length, or less when the budget ran out.
std::uint32_t AcknowledgedBlockRead(SerialLink& link, FrameReceiver& rx, const BlockReadPlan& plan,
                                    const BlockConsumer& consume, const ProgressReport& progress);

// Two-frame write: the built header with the request record (value, count), the fixed pause,
// a MID_DATA frame with the block. The caller awaits the completion reply.
bool SendTwoFrameWrite(SerialLink& link, const CommandSpec& command, std::uint32_t value, std::uint16_t count,
                       std::span<const std::uint8_t> block);

// Erase of one unit: the built request, the fixed pause, then the wait for MID_DONE.
bool EraseUnit(SerialLink& link, FrameReceiver& rx, std::uint32_t address);

}  // namespace roamsync
