/*
 * Moves bytes between the PC and the receiver's flash over the session's link, one request per
 * step. Reads and checksums give a BlockReadPlan to AcknowledgedBlockRead, which passes each reply
 * to a callback. Both writes go through WriteSteps, a loop that WriteMemory and WriteMemoryBlock
 * share; they differ only in how each finished step is reported. ReadVerifiedMemory adds the
 * receiver's own checksum on top of ReadMemory. Every call dereferences session.link, so the link
 * must be open.
 */
#include "device/memory.h"

#include <algorithm>
#include <cstdio>

#include "link/command_set.h"
#include "link/frame.h"
#include "link/waiting.h"

namespace roamsync {

namespace {
// The value and count the internal-boot query carries; InternalBoot sends them unchanged on every
// attempt.
constexpr std::uint32_t kInternalBootValue = 0x01020304;
constexpr std::uint16_t kInternalBootCount = 3;
// ReadVerifiedMemory compares sums in 64 KiB blocks, so one bad reply costs a reread of at most
// this much.
constexpr std::uint32_t kVerifiedReadBlock = 0x10000;

// The write of both kinds: report receives the bytes of each step written.
template <typename Report>
MemoryTransfer WriteSteps(DeviceSession& session, std::uint32_t address, std::span<const std::uint8_t> data,
                          Report&& report) {
  // failures counts every failed step of the whole write and no success resets it, so
  // write.attempts bounds the retries over the full range, not per step.
  const CommandSpec& write = *FindCommand(MID_WRITE_MEMORY);
  MemoryTransfer out;
  int failures = 0;
  session.link->Clear();
  while (out.done < data.size() && failures < write.attempts) {
    if (session.rx.CancelRequested()) break;
    // Every step is kWriteMemoryStep bytes except the last: 10000 bytes in 4064-byte steps go as
    // 4064, 4064 and 1872.
    const auto step = static_cast<std::uint32_t>(std::min<std::size_t>(kWriteMemoryStep, data.size() - out.done));
    const auto block = data.subspan(out.done, step);
    int reply = kReplyTimedOut;
    {
      // A step once sent is seen through: the receiver is never left in the middle of one.
      const FrameReceiver::CancelShield whole_step(session.rx);
      // The step's address is address plus the bytes already confirmed, so a retried step goes to
      // the same place with the same bytes.
      SendTwoFrameWrite(*session.link, session.rx.waiting(), write, address + out.done, static_cast<std::uint16_t>(step),
                        block);
      reply = session.rx.WaitForReply(*session.link, write.reply, write.timeout_ms);
    }
    // A lost link ends the loop at once without using up a failure; the checks after the loop then
    // report kLinkLost.
    if (reply == kReplyLinkLost) break;
    if (reply != kReplyReceived) {
      ++failures;  // the same step again
      continue;
    }
    // report sees only steps the receiver acknowledged, so progress and the accumulator never
    // count a retried step twice.
    report(block);
    out.done += step;
  }
  // Completion is checked first, so a write that finished just as a cancel arrived still counts as
  // done. When the failures ran out, result keeps the value MemoryTransfer starts with.
  if (out.done == data.size()) {
    out.result = {StepStatus::kDone};
  } else if (session.link->Lost()) {
    out.result = {StepStatus::kLinkLost};
  } else if (session.rx.CancelRequested()) {
    out.result = {StepStatus::kCancelled};
  }
  return out;
}
}  // namespace

// The additions wrap modulo 2^32, as any uint32_t sum does.
std::uint32_t UnsignedByteSum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (const std::uint8_t b : bytes) sum += b;
  return sum;
}

std::string HexWord(std::uint32_t value) {
  char text[16];
  // For example, 0x400E0000 prints as "0x400E0000"; sixteen bytes hold those ten characters and
  // the terminator.
  std::snprintf(text, sizeof(text), "0x%08X", value);
  return text;
}

std::string SumLabel(std::uint32_t sum) {
  char text[16];
  // Four digits are a minimum, not a limit: 0x1F gives "001F" and 0x12345 gives "12345".
  std::snprintf(text, sizeof(text), "%04X", sum);
  return text;
}

BlockReadResult ReadMemorySteps(DeviceSession& session, std::uint32_t address, std::uint32_t length,
                                std::uint8_t* destination, int failure_budget, std::uint32_t step_after_failure,
                                const ProgressReport& progress) {
  BlockReadPlan plan;
  plan.command = FindCommand(MID_READ_MEMORY);
  plan.address = address;
  plan.length = length;
  plan.step = kReadMemoryStep;
  plan.step_after_failure = step_after_failure;
  plan.failure_budget = failure_budget;
  // AcknowledgedBlockRead walks the range in plan.step pieces and calls the lambda with each
  // piece's offset, size and reply. A false return counts as a failure, and the offset is relative
  // to address, so destination must hold length bytes.
  return AcknowledgedBlockRead(
      *session.link, session.rx, plan,
      [destination](std::uint32_t offset, std::uint32_t step, std::span<const std::uint8_t> reply) {
        if (reply.size() != step) return false;  // a reply of another size answers another request
        std::copy_n(reply.begin(), step, destination + offset);
        return true;
      },
      progress);
}

ChecksumSteps ChecksumMemorySteps(DeviceSession& session, std::uint32_t address, std::uint32_t length,
                                  const ProgressReport& progress) {
  ChecksumSteps sums;
  BlockReadPlan plan;
  plan.command = FindCommand(MID_CHECKSUM_MEMORY);
  plan.address = address;
  plan.length = length;
  plan.step = kChecksumStep;
  // Unlike a memory read, the checksum read does not clear the link between steps and sends no
  // MID_NAK after a failure.
  plan.failure_budget = plan.command->attempts;
  plan.clear_every_step = false;
  plan.nak_on_failure = false;
  const BlockReadResult read = AcknowledgedBlockRead(
      *session.link, session.rx, plan,
      [&sums](std::uint32_t, std::uint32_t, std::span<const std::uint8_t> reply) {
        // Only the first four bytes of a reply are taken as the step's sum; a shorter reply is a
        // failure.
        if (reply.size() < 4) return false;
        sums.steps.push_back(LoadU32(reply.data()));
        return true;
      },
      progress);
  sums.result = read.result;
  sums.done = read.done;
  return sums;
}

MemoryTransfer ReadMemory(DeviceSession& session, Ui& ui, std::uint32_t address, std::uint32_t length,
                          std::vector<std::uint8_t>& image) {
  // The image is zero-filled to full length first so each step can be copied in place, then cut to
  // what was read. A read that stops after 3 of 4 steps keeps those three steps' bytes.
  image.assign(length, 0);
  const BlockReadResult read =
      ReadMemorySteps(session, address, length, image.data(), FindCommand(MID_READ_MEMORY)->attempts, 0,
                      [&ui](std::uint32_t done) { ui.ReportProgress(done); });
  image.resize(read.done);
  return {read.done, read.result, UnsignedByteSum(image)};
}

MemoryTransfer ReadVerifiedMemory(DeviceSession& session, Ui& ui, std::uint32_t address, std::uint32_t length,
                                  std::vector<std::uint8_t>& image) {
  MemoryTransfer read = ReadMemory(session, ui, address, length, image);
  // A short or failed first read is returned as it is, unchecked.
  if (!read.result) return read;
  for (std::uint32_t offset = 0; offset < length; offset += kVerifiedReadBlock) {
    const std::uint32_t size = std::min(kVerifiedReadBlock, length - offset);
    // On attempt 0 a block whose sum differs is read once more. If it still differs on attempt 1
    // the whole call fails, so each block is read at most twice.
    for (int attempt = 0;; ++attempt) {
      const MemoryTransfer sum = ChecksumMemory(session, ui, address + offset, size);
      // A cancel or a lost link is passed on as it is; any other failure to get a sum becomes
      // kFailed, while done still reports the full read.
      if (!sum.result) return {read.done, sum.result.interrupted() ? sum.result : StepResult{StepStatus::kFailed}, read.sum};
      if (sum.sum == UnsignedByteSum({image.data() + offset, size})) break;
      // Bytes that do not add up answered another request: read the block again, once.
      std::vector<std::uint8_t> again;
      if (attempt == 1 || !ReadMemory(session, ui, address + offset, size, again).result) {
        return {read.done, {StepStatus::kFailed}, read.sum};
      }
      std::copy(again.begin(), again.end(), image.begin() + offset);
    }
  }
  // The sum is taken again because reread blocks may have replaced bytes that ReadMemory counted.
  read.sum = UnsignedByteSum(image);
  return read;
}

MemoryTransfer ChecksumMemory(DeviceSession& session, Ui& ui, std::uint32_t address, std::uint32_t length) {
  const ChecksumSteps sums =
      ChecksumMemorySteps(session, address, length, [&ui](std::uint32_t done) { ui.ReportProgress(done); });
  MemoryTransfer out{sums.done, sums.result, 0};
  // The step sums are added with uint32_t wrap; a failed call still adds up the steps gathered so
  // far.
  for (const std::uint32_t step : sums.steps) out.sum += step;
  return out;
}

MemoryTransfer EraseMemory(DeviceSession& session, Ui& ui, std::uint32_t address, std::uint32_t length) {
  MemoryTransfer out;
  ui.BeginProgress(length);
  ui.ReportProgress(0);
  session.link->Clear();
  while (out.done < length) {
    const std::uint32_t at = address + out.done;
    // The first unit that fails ends the loop, and its result becomes the call's.
    const StepResult erased = EraseUnit(*session.link, session.rx, at);
    if (!erased) {
      out.result = erased;
      break;
    }
    // The receiver erases the whole unit holding the address: the next unit starts at the
    // unit's end, not one unit size further (a range starting mid-unit touches one unit more).
    const std::uint32_t unit = EraseUnitAt(at);
    // Example with a 128 KiB unit (0x20000) and at = 0x400E1000: at & 0x1FFFF is 0x1000, so done
    // grows by 0x1F000 and the next address, 0x40100000, starts a unit. The mask needs a
    // power-of-two unit size.
    out.done += unit - (at & (unit - 1));
    ui.ReportProgress(std::min(out.done, length));
  }
  // The last unit may reach past the range's end, so done is clamped to length before the
  // comparison.
  out.done = std::min(out.done, length);
  if (out.done == length) {
    out.result = {StepStatus::kDone};
    ui.ReportProgress(length);
    // A pause follows the erase both when it ends and when it fails, with a separate length for
    // each case.
    PauseMs(session.rx.waiting(), kEraseSuccessPauseMs);
  } else {
    PauseMs(session.rx.waiting(), kEraseFailurePauseMs);
  }
  return out;
}

MemoryTransfer WriteMemory(DeviceSession& session, Ui& ui, std::uint32_t address, std::span<const std::uint8_t> data) {
  std::uint32_t sum = 0;
  std::uint32_t written = 0;
  MemoryTransfer out = WriteSteps(session, address, data, [&](std::span<const std::uint8_t> block) {
    // Each byte is sign-extended before it is added, so 0xFF adds -1. The bytes 0x01 and 0xFF sum
    // to 0 here, where UnsignedByteSum gives 0x100.
    for (const std::uint8_t b : block) sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(b)));
    written += static_cast<std::uint32_t>(block.size());
    ui.ReportProgress(written);
  });
  out.sum = sum;
  return out;
}

MemoryTransfer WriteMemoryBlock(DeviceSession& session, Ui& ui, std::uint32_t address,
                                std::span<const std::uint8_t> data) {
  // The size is passed negated: as the header states, progress then advances by each step instead
  // of being set to the bytes written.
  return WriteSteps(session, address, data,
                    [&ui](std::span<const std::uint8_t> block) { ui.ReportProgress(-static_cast<std::int64_t>(block.size())); });
}

StepResult InternalBoot(DeviceSession& session) {
  const CommandSpec& boot = *FindCommand(MID_INTERNAL_BOOT);
  session.link->Clear();
  StepResult result;
  for (int attempt = 0; attempt < boot.attempts; ++attempt) {
    result = QueryRequest(*session.link, session.rx, boot, kInternalBootValue, kInternalBootCount, 0);
    // A success or an interruption ends the retries; only a plain failure sends the query again,
    // up to boot.attempts times.
    if (result || result.interrupted()) break;
  }
  return result;
}

}  // namespace roamsync
