#include <algorithm>

#include "link/command_set.h"
#include "link/frame.h"
#include "link/transactions.h"
#include "navdata/navigation_reads.h"

namespace roamsync {

namespace {
BlockReadResult ReadTrackRange(DeviceSession& session, std::uint32_t address, std::uint32_t length,
                               std::uint8_t* destination, int failure_budget, const ProgressReport& progress) {
  BlockReadPlan plan;
  plan.command = FindCommand(MID_READ_MEMORY);
  plan.address = address;
  plan.length = length;
  plan.step = kReadMemoryStep;
  plan.step_after_failure = kTrackFallbackStep;
  plan.failure_budget = failure_budget;
  return AcknowledgedBlockRead(
      *session.link, session.rx, plan,
      [destination](std::uint32_t offset, std::uint32_t step, std::span<const std::uint8_t> reply) {
        if (reply.size() != step) return false;  // a reply of another size answers another request
        std::copy_n(reply.begin(), step, destination + offset);
        return true;
      },
      progress);
}

// What a failed step means for the track: the device went away, the person stopped the
// command, or (otherwise) what the caller says.
TrackCheck Interrupted(const StepResult& step, TrackCheck otherwise) {
  if (step.link_lost()) return TrackCheck::kLinkLost;
  return step.cancelled() ? TrackCheck::kCancelled : otherwise;
}

// The receiver's sums over a range, one per checksum step.
struct RangeSums {
  std::vector<std::uint32_t> steps;
  StepResult result;
};

RangeSums ChecksumRange(DeviceSession& session, std::uint32_t address, std::uint32_t length) {
  RangeSums sums;
  BlockReadPlan plan;
  plan.command = FindCommand(MID_CHECKSUM_MEMORY);
  plan.address = address;
  plan.length = length;
  plan.step = kChecksumStep;
  plan.failure_budget = plan.command->attempts;
  plan.clear_every_step = false;
  plan.nak_on_failure = false;
  const BlockReadResult read = AcknowledgedBlockRead(
      *session.link, session.rx, plan,
      [&sums](std::uint32_t, std::uint32_t, std::span<const std::uint8_t> reply) {
        if (reply.size() < 4) return false;
        sums.steps.push_back(LoadU32(reply.data()));
        return true;
      },
      {});
  sums.result = read.result;
  return sums;
}
}  // namespace

std::uint32_t ByteSum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (const std::uint8_t b : bytes) sum += b;
  return sum;
}

BlockReadResult ReadTrackMemory(DeviceSession& session, Ui& ui, std::uint32_t address, std::uint32_t length,
                                std::uint8_t* destination, int failure_budget) {
  return ReadTrackRange(session, address, length, destination, failure_budget,
                        [&ui](std::uint32_t done) { ui.ReportProgress(done); });
}

TrackTransfer ReadVerifiedTrack(DeviceSession& session, Ui& ui, std::uint32_t address, std::uint32_t length) {
  TrackTransfer out;
  out.bytes.resize(length);
  int budget = kTrackReadFailures;
  const BlockReadResult read = ReadTrackMemory(session, ui, address, length, out.bytes.data(), budget);
  out.got = read.done;
  budget -= read.failures;
  if (read.result.interrupted()) {
    out.check = Interrupted(read.result, TrackCheck::kIncomplete);
    return out;
  }
  if (!read.result) return out;

  RangeSums sums = ChecksumRange(session, address, length);
  bool every_step_agrees = true;
  for (std::size_t step = 0; sums.result && step < sums.steps.size(); ++step) {
    const std::uint32_t offset = static_cast<std::uint32_t>(step) * kChecksumStep;
    const std::uint32_t size = std::min(kChecksumStep, length - offset);
    // A step whose bytes do not add up is read again, as often as the budget allows.
    while (ByteSum({out.bytes.data() + offset, size}) != sums.steps[step] && budget > 0) {
      --budget;
      const BlockReadResult again =
          ReadTrackRange(session, address + offset, size, out.bytes.data() + offset, budget,
                         [&ui, offset](std::uint32_t done) { ui.ReportProgress(offset + done); });
      budget -= again.failures;
      if (!again.result) {
        out.check = Interrupted(again.result, TrackCheck::kIncomplete);
        out.got = offset + again.done;
        return out;
      }
      const RangeSums recheck = ChecksumRange(session, address + offset, size);
      if (!recheck.result) {
        sums.result = recheck.result;
        break;
      }
      sums.steps[step] = recheck.steps.front();
    }
    every_step_agrees = every_step_agrees && ByteSum({out.bytes.data() + offset, size}) == sums.steps[step];
  }
  if (!sums.result) {
    out.check = Interrupted(sums.result, TrackCheck::kNoChecksum);
    return out;
  }
  out.received_sum = ByteSum(out.bytes);
  out.receiver_sum = 0;
  for (const std::uint32_t s : sums.steps) out.receiver_sum += s;
  out.check = every_step_agrees ? TrackCheck::kVerified : TrackCheck::kMismatch;
  return out;
}

}  // namespace roamsync
