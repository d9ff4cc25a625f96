#include "navdata/navigation_reads.h"

#include <algorithm>
#include <set>

#include "link/command_set.h"
#include "link/frame.h"
#include "navdata/records.h"

namespace roamsync {

namespace {
constexpr std::uint8_t kByIndex = 1;  // the flag of the waypoint and route requests

// Whether a block of waypoint records repeats a waypoint number already received. A receiver
// gives every waypoint its own number (routes refer to them by it), so a repeat means the
// reply answered another request: the data of an earlier block, sent again.
bool RepeatsAWaypoint(std::span<const std::uint8_t> block, std::set<std::uint16_t>& seen) {
  std::set<std::uint16_t> numbers;
  for (std::size_t at = 0; at + kRecordSize <= block.size(); at += kRecordSize) {
    const Record waypoint(block.data() + at);
    if (!waypoint.in_use()) continue;
    if (seen.count(waypoint.number()) != 0 || !numbers.insert(waypoint.number()).second) return true;
  }
  seen.insert(numbers.begin(), numbers.end());
  return false;
}
}  // namespace

WaypointTransfer ReadWaypointRecords(DeviceSession& session, Ui& ui, std::uint16_t count) {
  WaypointTransfer out;
  out.records.reserve(count * kRecordSize);
  const CommandSpec& read = *FindCommand(MID_READ_WAYPOINTS);
  LineRecovery recovery(*session.link, session.rx);
  std::set<std::uint16_t> numbers;
  int failures = 0;
  for (std::uint32_t next = 0; next < count && failures < read.attempts;) {
    const auto n = static_cast<std::uint16_t>(std::min<std::uint32_t>(count - next, kWaypointsPerRead));
    const StepResult answered = QueryRequest(*session.link, session.rx, read, next, n, kByIndex);
    if (answered.interrupted()) {
      out.link_lost = answered.link_lost();
      out.cancelled = answered.cancelled();
      return out;
    }
    const auto reply = session.rx.ReplyPayload();
    if (answered && reply.size() == n * kRecordSize && !RepeatsAWaypoint(reply, numbers)) {
      out.records.insert(out.records.end(), reply.begin(), reply.end());
      next += n;
      recovery.AfterSuccess(read.timeout_ms);
    } else {
      ++failures;
      recovery.AfterFailure(read.timeout_ms);
    }
    ui.ReportProgress(static_cast<std::int64_t>(out.records.size()));
  }
  out.complete = out.records.size() == count * kRecordSize;
  out.link_lost = session.link->Lost();
  return out;
}

RouteTransfer ReadRouteRecords(DeviceSession& session, Ui& ui, std::uint8_t count) {
  RouteTransfer out;
  out.records.reserve(count * kRecordsPerRoute * kRecordSize);
  const CommandSpec& read = *FindCommand(MID_READ_ROUTE);
  LineRecovery recovery(*session.link, session.rx);
  std::set<std::uint8_t> numbers;  // a route number received twice is another route's reply
  for (std::uint32_t r = 0; r < count; ++r) {
    ui.ReportProgress(r + 1);
    const StepResult answered = QueryRequest(*session.link, session.rx, read, r, 0, kByIndex);
    if (answered.interrupted()) {
      out.link_lost = answered.link_lost();
      out.cancelled = answered.cancelled();
      return out;
    }
    const auto reply = session.rx.ReplyPayload();
    if (!answered || !IsWholeRoute(reply) || !numbers.insert(Record(reply.data()).route_number()).second) {
      out.lost.push_back(static_cast<int>(r) + 1);
      recovery.AfterFailure(read.timeout_ms);
      continue;
    }
    const std::size_t start = out.records.size();
    out.records.insert(out.records.end(), reply.begin(), reply.end());
    // Only the first record of a route may look like a route header.
    for (std::size_t at = start + kRecordSize; at < out.records.size(); at += kRecordSize) {
      if (LoadU16(&out.records[at]) == kRouteHeaderType) StoreU16(&out.records[at], 0xFFFF);
    }
    ++out.received;
    recovery.AfterSuccess(read.timeout_ms);
  }
  out.link_lost = session.link->Lost();
  return out;
}

}  // namespace roamsync
