/*
 * Builds the link's transactions from the frame send calls and the receiver. Each transaction
 * checks rx for a cancel request before it sends, sends one frame or request, and hands the wait
 * to AwaitReply, which maps the receiver's result codes onto a StepResult. LineRecovery sits
 * between tries: a failure drains the line until it is quiet, and the next success drains it once
 * more, so that late replies to earlier tries are not read as the next answer. Outcome turns the
 * end of a loop into a status.
 */
#include "link/transactions.h"

#include <algorithm>

#include "link/frame.h"

namespace roamsync {

namespace {
// The table's request shape picks the framing: the built header for kBuilt, the plain request
// record for any other shape.
bool SendRequestOf(SerialLink& link, const CommandSpec& command, std::uint32_t value, std::uint16_t count,
                   std::uint8_t flag) {
  if (command.shape == RequestShape::kBuilt) return SendBuiltRequest(link, command.id, value, count, flag);
  return SendRequest(link, command.id, value, count, flag);
}

// A lost link is reported ahead of a pending cancel request, and either one ahead of a plain
// failure.
StepResult Outcome(bool done, const SerialLink& link, const FrameReceiver& rx) {
  if (done) return {StepStatus::kDone};
  if (link.Lost()) return {StepStatus::kLinkLost};
  return {rx.CancelRequested() ? StepStatus::kCancelled : StepStatus::kFailed};
}

constexpr StepResult kCancelledStep{StepStatus::kCancelled};
}  // namespace

// Drains on every failure, the first included, waiting at most the step's time-out for
// kQuietAfterFailureMs of silence.
void LineRecovery::AfterFailure(unsigned step_timeout_ms) {
  recovering_ = true;
  rx_.DiscardUntilQuiet(link_, kQuietAfterFailureMs, step_timeout_ms);
}

// Drains only after failures. On a run of clean steps recovering_ stays false and this returns at
// once. For example, fail, fail, succeed drains three times, while succeed, succeed drains none.
void LineRecovery::AfterSuccess(unsigned step_timeout_ms) {
  if (!recovering_) return;
  recovering_ = false;
  rx_.DiscardUntilQuiet(link_, kQuietAfterFailureMs, step_timeout_ms);
}

// If rule holds a value outside the switch, this falls through to the default StepResult, which is
// kFailed.
StepResult AwaitReply(SerialLink& link, FrameReceiver& rx, ReplyRule rule, std::uint8_t id, unsigned timeout_ms) {
  switch (rule) {
    case ReplyRule::kNone: return {StepStatus::kDone};
    case ReplyRule::kWait: {
      const int result = rx.WaitForReply(link, id, timeout_ms);
      if (result == kReplyLinkLost) return {StepStatus::kLinkLost};
      if (result == kReplyCancelled) return kCancelledStep;
      return {result == kReplyReceived ? StepStatus::kDone : StepStatus::kFailed};
    }
    case ReplyRule::kFirst: {
      // Frames spoilt by line noise are no answer at all; the first good frame decides.
      const int result = rx.ReceiveGoodFrame(link, timeout_ms);
      if (result == kFrameLinkLost) return {StepStatus::kLinkLost};
      if (result == kFrameCancelled) return kCancelledStep;
      // A good frame carries its identifier in result, and that identifier must equal the wanted
      // id.
      return {result == id ? StepStatus::kDone : StepStatus::kFailed};
    }
  }
  return {};
}

// When attempts is 0 the loop is skipped, and Outcome reports a failure, or a lost link or cancel
// if one already holds.
StepResult CommandWithAck(SerialLink& link, FrameReceiver& rx, const CommandSpec& command) {
  LineRecovery recovery(link, rx);
  for (int attempt = 0; attempt < command.attempts; ++attempt) {
    if (rx.CancelRequested()) return kCancelledStep;
    SendCommand(link, command.id);
    const StepResult result = AwaitReply(link, rx, command.rule, command.reply, command.timeout_ms);
    // An interrupted step returns without a recovery drain, so nothing more is read or sent.
    if (result.interrupted()) return result;
    if (result) {
      recovery.AfterSuccess(command.timeout_ms);
      return result;
    }
    recovery.AfterFailure(command.timeout_ms);
  }
  return Outcome(false, link, rx);
}

StepResult Query(SerialLink& link, FrameReceiver& rx, const CommandSpec& command) {
  if (rx.CancelRequested()) return kCancelledStep;
  SendCommand(link, command.id);
  const StepResult result = AwaitReply(link, rx, command.rule, command.reply, command.timeout_ms);
  // Only kFailed drains the line. It is then re-judged by Outcome, so a link loss or cancel that
  // arrives during the drain replaces the plain failure.
  if (result.status == StepStatus::kFailed) LineRecovery(link, rx).AfterFailure(command.timeout_ms);
  return result.status == StepStatus::kFailed ? Outcome(false, link, rx) : result;
}

// Unlike Query, a failure here is returned without draining the line.
StepResult QueryRequest(SerialLink& link, FrameReceiver& rx, const CommandSpec& command, std::uint32_t value,
                        std::uint16_t count, std::uint8_t flag) {
  if (rx.CancelRequested()) return kCancelledStep;
  SendRequestOf(link, command, value, count, flag);
  return AwaitReply(link, rx, command.rule, command.reply, command.timeout_ms);
}

// Works in steps of plan.step. For example, with a length of 40000 and a step of 16384, the steps
// are 16384, 16384 and 7232. If the second step fails and step_after_failure is 4096, the
// remaining 23616 bytes go in five steps of 4096 and one of 3136.
BlockReadResult AcknowledgedBlockRead(SerialLink& link, FrameReceiver& rx, const BlockReadPlan& plan,
                                      const BlockConsumer& consume, const ProgressReport& progress) {
  const CommandSpec& command = *plan.command;
  LineRecovery recovery(link, rx);
  BlockReadResult out;
  std::uint32_t step = plan.step;
  if (!plan.clear_every_step) link.Clear();
  while (out.done < plan.length && out.failures < plan.failure_budget && !rx.CancelRequested()) {
    const std::uint32_t length = std::min(step, plan.length - out.done);
    if (plan.clear_every_step) link.Clear();
    SendBuiltRequest(link, command.id, plan.address + out.done, static_cast<std::uint16_t>(length), 0);
    int reply = kReplyTimedOut;
    {
      // A 16 KiB step is more than a second on the wire: let the display follow its bytes.
      const std::uint32_t before = out.done;
      // Reports are clamped to the step's length, so a long reply cannot push progress past the
      // step. The braces limit partial to this one wait.
      FrameReceiver::FrameProgress partial(rx, [&](std::size_t got) {
        if (progress) progress(before + std::min<std::uint32_t>(static_cast<std::uint32_t>(got), length));
      });
      reply = rx.WaitForReply(link, command.reply, command.timeout_ms);
    }
    // The loop stops at once, with no NAK and no drain; Outcome then reports the lost link.
    if (reply == kReplyLinkLost) break;
    if (reply == kReplyCancelled) {
      // The receiver is told the step is abandoned, as after a failed step.
      if (plan.nak_on_failure) SendCommand(link, MID_NAK);
      break;
    }
    // consume runs only on a received reply, and its false counts as a failure like a time-out.
    // MID_ACK goes out before done advances.
    if (reply == kReplyReceived && consume(out.done, length, rx.ReplyPayload())) {
      SendCommand(link, MID_ACK);
      out.done += length;
      recovery.AfterSuccess(command.timeout_ms);
    } else {
      ++out.failures;
      recovery.AfterFailure(command.timeout_ms);
      if (plan.nak_on_failure) SendCommand(link, MID_NAK);
      // The smaller step holds for the rest of the read.
      if (plan.step_after_failure != 0) step = plan.step_after_failure;
    }
    // Runs after failed steps too, so the figure may fall back from the partial count shown during
    // the wait.
    if (progress) progress(out.done);
  }
  out.result = Outcome(out.done == plan.length, link, rx);
  return out;
}

bool SendTwoFrameWrite(SerialLink& link, Waiting& waiting, const CommandSpec& command, std::uint32_t value,
                       std::uint16_t count, std::span<const std::uint8_t> block) {
  const bool header_sent = SendBuiltRequest(link, command.id, value, count, 0);
  PauseMs(waiting, command.pause_ms);
  // SendFrame stands first in the && so the data frame still goes out when the header failed. The
  // result is true only when both sends succeeded.
  return SendFrame(link, MID_DATA, block) && header_sent;
}

StepResult EraseUnit(SerialLink& link, FrameReceiver& rx, std::uint32_t address) {
  const CommandSpec& erase = *FindCommand(MID_ERASE_MEMORY);
  if (rx.CancelRequested()) return kCancelledStep;
  // The cancel check is made before the shield exists. The shield is then held through the
  // request, the pause and the wait.
  const FrameReceiver::CancelShield whole_step(rx);
  SendBuiltRequest(link, erase.id, address, 0, 0);
  PauseMs(rx.waiting(), erase.pause_ms);
  return AwaitReply(link, rx, ReplyRule::kWait, erase.reply, erase.timeout_ms);
}

}  // namespace roamsync
