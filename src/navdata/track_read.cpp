/*
 * Reads the receiver's track memory and checks it against the receiver's own checksums.
 * ReadVerifiedTrack reads the whole range in steps, asks for one checksum per kChecksumStep bytes,
 * and rereads any step whose local byte sum differs before recording the outcome in a TrackCheck.
 * One failure budget, starting at kTrackReadFailures, is shared by the first read, every reread
 * and the failures each reports.
 */
#include <algorithm>

#include "device/memory.h"
#include "link/command_set.h"
#include "link/transactions.h"
#include "navdata/navigation_reads.h"

namespace roamsync {

namespace {
BlockReadResult ReadTrackRange(DeviceSession& session, std::uint32_t address, std::uint32_t length,
                               std::uint8_t* destination, int failure_budget, const ProgressReport& progress) {
  return ReadMemorySteps(session, address, length, destination, failure_budget, kTrackFallbackStep, progress);
}

// What a failed step means for the track: the device went away, the person stopped the
// command, or (otherwise) what the caller says.
TrackCheck Interrupted(const StepResult& step, TrackCheck otherwise) {
  // Link loss is tested first, so a step that reports both counts as a lost link.
  if (step.link_lost()) return TrackCheck::kLinkLost;
  return step.cancelled() ? TrackCheck::kCancelled : otherwise;
}
}  // namespace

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
  // got keeps how many bytes arrived, even when the read stops early.
  out.got = read.done;
  budget -= read.failures;
  if (read.result.interrupted()) {
    out.check = Interrupted(read.result, TrackCheck::kIncomplete);
    return out;
  }
  // A plain failure returns with check left at whatever TrackTransfer starts with.
  if (!read.result) return out;

  // One checksum per kChecksumStep bytes of the whole range, in address order.
  ChecksumSteps sums = ChecksumMemorySteps(session, address, length, {});
  bool every_step_agrees = true;
  for (std::size_t step = 0; sums.result && step < sums.steps.size(); ++step) {
    const std::uint32_t offset = static_cast<std::uint32_t>(step) * kChecksumStep;
    // The last step may be short: with a step of 256 bytes and a length of 600, the third step
    // covers 88 bytes.
    const std::uint32_t size = std::min(kChecksumStep, length - offset);
    // A step whose bytes do not add up is read again, as often as the budget allows.
    while (UnsignedByteSum({out.bytes.data() + offset, size}) != sums.steps[step] && budget > 0) {
      // Each reread costs one from the budget before it starts, plus whatever step failures it
      // reports.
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
      const ChecksumSteps recheck = ChecksumMemorySteps(session, address + offset, size, {});
      if (!recheck.result) {
        // A failed recheck is handled like a failed first checksum: the outer loop stops and the
        // check ends as no checksum, or as an interruption.
        sums.result = recheck.result;
        break;
      }
      // The fresh single-step sum replaces the stored one, and the while condition compares
      // against it again.
      sums.steps[step] = recheck.steps.front();
    }
    // A step still differing once the budget runs out does not stop the loop; it only turns the
    // result into a mismatch.
    every_step_agrees = every_step_agrees && UnsignedByteSum({out.bytes.data() + offset, size}) == sums.steps[step];
  }
  if (!sums.result) {
    out.check = Interrupted(sums.result, TrackCheck::kNoChecksum);
    return out;
  }
  // received_sum covers all the bytes read, while receiver_sum adds up the receiver's per-step
  // sums.
  out.received_sum = UnsignedByteSum(out.bytes);
  out.receiver_sum = 0;
  for (const std::uint32_t s : sums.steps) out.receiver_sum += s;
  out.check = every_step_agrees ? TrackCheck::kVerified : TrackCheck::kMismatch;
  return out;
}

}  // namespace roamsync
