#include <algorithm>

#include "link/command_set.h"
#include "link/transactions.h"
#include "navdata/download.h"

namespace roamsync {

std::uint32_t ReadTrackMemory(DeviceSession& session, Ui& ui, std::uint32_t address, std::uint32_t length,
                              std::uint8_t* destination) {
  BlockReadPlan plan;
  plan.command = FindCommand(MID_READ_MEMORY);
  plan.address = address;
  plan.length = length;
  plan.step = kReadMemoryStep;
  plan.step_after_failure = kTrackFallbackStep;
  plan.failure_budget = kTrackReadFailures;
  return AcknowledgedBlockRead(
      *session.link, session.rx, plan,
      [destination](std::uint32_t offset, std::uint32_t step, std::span<const std::uint8_t> reply) {
        if (reply.size() < step) return false;  // a short reply is as good as none
        std::copy_n(reply.begin(), step, destination + offset);
        return true;
      },
      [&ui](std::uint32_t done) { ui.ReportProgress(done); });
}

}  // namespace roamsync
