#include "link/transactions.h"

#include <algorithm>

#include "link/clock.h"
#include "link/frame.h"

namespace roamsync {

namespace {
bool SendRequestOf(SerialLink& link, const CommandSpec& command, std::uint32_t value, std::uint16_t count,
                   std::uint8_t flag) {
  if (command.shape == RequestShape::kBuilt) return SendBuiltRequest(link, command.id, value, count, flag);
  return SendRequest(link, command.id, value, count, flag);
}
}  // namespace

bool AwaitReply(SerialLink& link, FrameReceiver& rx, ReplyRule rule, std::uint8_t id, unsigned timeout_ms) {
  switch (rule) {
    case ReplyRule::kNone: return true;
    case ReplyRule::kWait: return rx.WaitForReply(link, id, timeout_ms) == kReplyReceived;
    case ReplyRule::kFirst: return rx.ReceiveFrame(link, timeout_ms) == id;
  }
  return false;
}

bool CommandWithAck(SerialLink& link, FrameReceiver& rx, const CommandSpec& command) {
  for (int attempt = 0; attempt < command.attempts; ++attempt) {
    SendCommand(link, command.id);
    if (AwaitReply(link, rx, command.rule, command.reply, command.timeout_ms)) return true;
  }
  return false;
}

bool Query(SerialLink& link, FrameReceiver& rx, const CommandSpec& command) {
  SendCommand(link, command.id);
  return AwaitReply(link, rx, command.rule, command.reply, command.timeout_ms);
}

bool QueryRequest(SerialLink& link, FrameReceiver& rx, const CommandSpec& command, std::uint32_t value,
                  std::uint16_t count, std::uint8_t flag) {
  SendRequestOf(link, command, value, count, flag);
  return AwaitReply(link, rx, command.rule, command.reply, command.timeout_ms);
}

std::uint32_t AcknowledgedBlockRead(SerialLink& link, FrameReceiver& rx, const BlockReadPlan& plan,
                                    const BlockConsumer& consume, const ProgressReport& progress) {
  const CommandSpec& command = *plan.command;
  std::uint32_t done = 0;
  std::uint32_t step = plan.step;
  int failures = 0;
  if (!plan.clear_every_step) link.Clear();
  while (done < plan.length && failures < plan.failure_budget) {
    const std::uint32_t length = std::min(step, plan.length - done);
    if (plan.clear_every_step) link.Clear();
    SendBuiltRequest(link, command.id, plan.address + done, static_cast<std::uint16_t>(length), 0);
    const bool answered = rx.WaitForReply(link, command.reply, command.timeout_ms) == kReplyReceived;
    if (answered && consume(done, length, rx.ReplyPayload())) {
      SendCommand(link, MID_ACK);
      done += length;
    } else {
      if (plan.nak_on_failure) SendCommand(link, MID_NAK);
      ++failures;
      if (plan.step_after_failure != 0) step = plan.step_after_failure;
    }
    if (progress) progress(done);
  }
  return done;
}

bool SendTwoFrameWrite(SerialLink& link, const CommandSpec& command, std::uint32_t value, std::uint16_t count,
                       std::span<const std::uint8_t> block) {
  const bool header_sent = SendBuiltRequest(link, command.id, value, count, 0);
  DelayMs(command.pause_ms);
  return SendFrame(link, MID_DATA, block) && header_sent;
}

bool EraseUnit(SerialLink& link, FrameReceiver& rx, std::uint32_t address) {
  const CommandSpec& erase = *FindCommand(MID_ERASE_MEMORY);
  SendBuiltRequest(link, erase.id, address, 0, 0);
  DelayMs(erase.pause_ms);
  return rx.WaitForReply(link, erase.reply, erase.timeout_ms) == kReplyReceived;
}

}  // namespace roamsync
