/*
 * Runs the receiver's write transactions for waypoints, waypoint texts and routes, and the two
 * delete-all commands, all on one pattern: return early on a pending cancel, hold off cancels with
 * a CancelShield for the whole transaction, clear the link, send, then wait for the reply the
 * command table describes. The uploads that add records return an UploadReply. When the caller
 * passes the receiver's count from before the write, CheckStored reads the device information
 * after a lost answer and decides whether the records landed, so a write that took effect is not
 * sent again. Waypoint uploads repeat up to the command's attempt count; routes and deletes go out
 * once.
 */
#include "navdata/navigation_writes.h"

#include <algorithm>
#include <vector>

#include "device/connect.h"
#include "link/command_set.h"
#include "link/frame.h"
#include "link/waiting.h"
#include "navdata/records.h"

namespace roamsync {

namespace {
// Number reported when the receiver gave none, as on a cancel or a route confirmed only by its
// count.
constexpr std::uint16_t kNoNumber = 0xFFFF;

// Result for a transaction cut short by a cancel or a lost link: not acknowledged, no number, and
// the attempts made so far.
UploadReply Interrupted(const StepResult& step, int attempts) { return {step, false, kNoNumber, attempts}; }

// Four-byte payload of both delete-all commands: the kDeleteAllData word written by StoreU32.
std::vector<std::uint8_t> DeleteAllData() {
  std::vector<std::uint8_t> data(4);
  StoreU32(data.data(), kDeleteAllData);
  return data;
}

// The cancel check comes before the shield: once the frame is out, a cancel waits for the reply.
// Clear drops leftover bytes so that an earlier answer is not read as this one.
StepResult DeleteAll(DeviceSession& session, std::uint8_t id) {
  const CommandSpec& command = *FindCommand(id);
  if (session.rx.CancelRequested()) return {StepStatus::kCancelled};
  const FrameReceiver::CancelShield whole_step(session.rx);
  session.link->Clear();
  SendFrame(*session.link, command.id, DeleteAllData());
  return AwaitReply(*session.link, session.rx, command.rule, command.reply, command.timeout_ms);
}
}  // namespace

// The outcome comes from the count after the write. For example, with a count of 20 before and 3
// added, a count of 23 means stored and 20 means not stored. Anything else, such as 21, or a
// failed query gives kUnknown.
StoredCheck CheckStored(DeviceSession& session, const CountBefore& before, std::size_t added, unsigned timeout_ms) {
  // The line is first left to go quiet, so that a late answer is not taken for the device
  // information.
  LineRecovery(*session.link, session.rx).AfterFailure(timeout_ms);
  DeviceInfo now;
  if (QueryDeviceInfo(session, &now).status != InfoStatus::kOk) return StoredCheck::kUnknown;
  // Waypoints and routes are counted separately; the kind in before picks which count is compared.
  const std::size_t count = before.kind == CountBefore::Kind::kWaypoints ? now.waypoint_count() : now.route_count();
  if (count == before.count + added) return StoredCheck::kStored;
  return count == before.count ? StoredCheck::kNotStored : StoredCheck::kUnknown;
}

namespace {
// After a lost answer to waypoints added: true when the receiver's count settles it (stored:
// done; not to be known: failed and uncertain), false when they were not stored and may be sent
// again.
bool SettledByCount(DeviceSession& session, UploadReply& out, std::uint16_t count_before, std::size_t added,
                    unsigned timeout_ms) {
  switch (CheckStored(session, {CountBefore::Kind::kWaypoints, count_before}, added, timeout_ms)) {
    case StoredCheck::kStored: out.result = {StepStatus::kDone}; return true;
    case StoredCheck::kUnknown:
      out.uncertain = true;
      // An unknown count is reported as a lost link when the link is down, otherwise as a failure;
      // in both cases uncertain is set and true is returned, so the caller sends nothing more.
      out.result = {session.link->Lost() ? StepStatus::kLinkLost : StepStatus::kFailed};
      return true;
    // Not stored: returning false lets the caller's loop send the frames again.
    case StoredCheck::kNotStored: break;
  }
  return false;
}
}  // namespace

UploadReply UploadWaypointBlock(DeviceSession& session, std::span<const std::uint8_t> records,
                                std::optional<std::uint16_t> count_before) {
  const CommandSpec& upload = *FindCommand(MID_UPLOAD_WAYPOINTS);
  const ReplyGrowth& growth = GrowthOf(upload.id);
  // n is the number of whole records, for example 480 bytes of 32-byte records give 15; it scales
  // both reply time-outs.
  const auto n = static_cast<unsigned>(records.size() / kRecordSize);
  SerialLink& link = *session.link;
  // Starts as failed and unacknowledged; only an acknowledgement or the count check changes that,
  // so running out of attempts returns failed.
  UploadReply out{{StepStatus::kFailed}, false, kNoNumber, 0};
  for (unsigned attempt = 0; attempt < upload.attempts; ++attempt) {
    // A cancel is honoured only here, between attempts, before anything of this attempt is sent.
    if (session.rx.CancelRequested()) return Interrupted({StepStatus::kCancelled}, out.attempts);
    const FrameReceiver::CancelShield whole_step(session.rx);
    link.Clear();
    ++out.attempts;
    // Header and records go out as one write with offset 0 and the full byte length; the pause
    // then gives the receiver time before the first reply is awaited.
    SendTwoFrameWrite(link, session.rx.waiting(), upload, 0, static_cast<std::uint16_t>(records.size()), records);
    PauseMs(session.rx.waiting(), growth.pause_after_data_ms);
    // The time-out grows with the attempt number and with n, from the command table.
    const unsigned first_timeout = FirstReplyTimeoutMs(upload, attempt, n);
    const StepResult ack = AwaitReply(link, session.rx, upload.rule, upload.reply, first_timeout);
    if (ack.link_lost()) return Interrupted(ack, out.attempts);
    // After MID_ACK the block is never sent again: every branch below returns, because the
    // receiver may already hold it.
    if (ack) {
      out.acknowledged = true;
      const unsigned second_timeout = SecondReplyTimeoutMs(upload, attempt, n);
      out.result = AwaitReply(link, session.rx, ReplyRule::kFirst, growth.second_reply, second_timeout);
      // Returned as it stands when confirmed, when the link is lost, or when there is no count to
      // check against.
      if (out.result || out.result.link_lost() || !count_before) return out;
      // Taken but not confirmed: the count tells whether it was stored.
      const StoredCheck stored = CheckStored(session, {CountBefore::Kind::kWaypoints, *count_before}, n, second_timeout);
      if (stored == StoredCheck::kStored) out.result = {StepStatus::kDone};
      out.uncertain = stored == StoredCheck::kUnknown;
      return out;
    }
    // No acknowledgement: with a count, a stored block or an unknown outcome ends the upload.
    // Without a count, or when the count shows nothing stored, the loop sends again.
    if (count_before && SettledByCount(session, out, *count_before, n, first_timeout)) {
      // Acknowledged here means that the count proved the block stored.
      out.acknowledged = static_cast<bool>(out.result);
      return out;
    }
  }
  return out;
}

UploadReply AddOneWaypoint(DeviceSession& session, std::span<const std::uint8_t> record,
                           std::optional<std::uint16_t> count_before) {
  const CommandSpec& add = *FindCommand(MID_ADD_WAYPOINTS);
  SerialLink& link = *session.link;
  UploadReply out{{StepStatus::kFailed}, false, kNoNumber, 0};
  for (unsigned attempt = 0; attempt < add.attempts; ++attempt) {
    if (session.rx.CancelRequested()) return Interrupted({StepStatus::kCancelled}, out.attempts);
    const FrameReceiver::CancelShield whole_step(session.rx);
    link.Clear();
    ++out.attempts;
    SendFrame(link, add.id, record);
    const unsigned timeout = FirstReplyTimeoutMs(add, attempt, 1);
    const StepResult reply = AwaitReply(link, session.rx, add.rule, add.reply, timeout);
    if (reply.link_lost()) return Interrupted(reply, out.attempts);
    // A reply shorter than two bytes carries no number and is handled like a lost answer: it is
    // checked by count or sent again.
    if (reply && session.rx.ReplyPayload().size() >= 2) {
      out.result = reply;
      out.number = LoadU16(session.rx.ReplyPayload().data());
      return out;
    }
    // For example, with count_before 7 and a count of 8 now, the waypoint counts as stored and
    // gets number 7.
    if (count_before && SettledByCount(session, out, *count_before, 1, timeout)) {
      if (out.result) out.number = *count_before;  // the new waypoint went after the used part of the table
      return out;
    }
  }
  return out;
}

std::vector<std::uint8_t> WaypointTextData(std::uint16_t number, std::string_view text) {
  // Text beyond kWaypointTextLimit characters is cut off. The vector starts zero-filled, so the
  // byte after the copied text is the terminating zero: "ABC" gives six bytes, two of number, then
  // A, B, C and 0.
  const std::string_view sent = text.substr(0, std::min(text.size(), kWaypointTextLimit));
  std::vector<std::uint8_t> data(sent.size() + 3, 0);
  StoreU16(data.data(), number);
  std::copy(sent.begin(), sent.end(), data.begin() + 2);
  return data;
}

StepResult SendWaypointTextFrame(DeviceSession& session, std::uint16_t number, std::string_view text) {
  if (session.firmware.feature_level < kFeatureLevelWithTexts) return {StepStatus::kDone};
  const CommandSpec& command = *FindCommand(MID_WAYPOINT_TEXT);
  const std::vector<std::uint8_t> data = WaypointTextData(number, text);
  StepResult result{StepStatus::kFailed};
  // Sent again, with no count check, until a reply comes or the result is interrupted, up to the
  // command's attempts.
  for (int attempt = 0; attempt < command.attempts; ++attempt) {
    if (session.rx.CancelRequested()) return {StepStatus::kCancelled};
    const FrameReceiver::CancelShield whole_step(session.rx);
    session.link->Clear();
    SendFrame(*session.link, command.id, data);
    result = AwaitReply(*session.link, session.rx, command.rule, command.reply, command.timeout_ms);
    if (result || result.interrupted()) return result;
  }
  return result;
}

// Counts records from the front while there are fewer than kRecordsPerRoute, the next record fits
// in route, and its first 16-bit word is not 0xFFFF. A route packed by PackRoute with three points
// gives two records, the header and one point list, because the unused records stay all 0xFF.
std::span<const std::uint8_t> RouteFrameRecords(std::span<const std::uint8_t> route) {
  std::size_t records = 0;
  while (records < kRecordsPerRoute && (records + 1) * kRecordSize <= route.size() &&
         LoadU16(route.data() + records * kRecordSize) != 0xFFFF) {
    ++records;
  }
  return route.first(records * kRecordSize);
}

UploadReply UploadRouteFrame(DeviceSession& session, std::span<const std::uint8_t> frame_records,
                             std::optional<std::uint16_t> routes_before) {
  const CommandSpec& upload = *FindCommand(MID_UPLOAD_ROUTE);
  const ReplyGrowth& growth = GrowthOf(upload.id);
  // attempts starts at 1 because the frame is sent exactly once; only a cancel before sending
  // reports 0.
  UploadReply out{{StepStatus::kFailed}, false, kNoNumber, 1};
  if (session.rx.CancelRequested()) return Interrupted({StepStatus::kCancelled}, 0);
  const FrameReceiver::CancelShield whole_step(session.rx);
  session.link->Clear();
  SendFrame(*session.link, upload.id, frame_records);
  // Attempt 0 and a record count of 0 give the table's base time-outs.
  const unsigned first_timeout = FirstReplyTimeoutMs(upload, 0, 0);
  const unsigned second_timeout = SecondReplyTimeoutMs(upload, 0, 0);
  const StepResult ack = AwaitReply(*session.link, session.rx, upload.rule, upload.reply, first_timeout);
  if (ack) {
    out.acknowledged = true;
    out.result = AwaitReply(*session.link, session.rx, ReplyRule::kFirst, growth.second_reply, second_timeout);
    // The route number is the first payload byte, so an empty confirmation counts as failed.
    if (out.result && session.rx.ReplyPayload().empty()) out.result = {StepStatus::kFailed};
    if (out.result) out.number = session.rx.ReplyPayload()[0];
  } else {
    out.result = ack;
  }
  // Only a lost or failed answer, with a known count from before, goes on to the route count
  // check.
  if (out.result || out.result.interrupted() || !routes_before) return out;
  // A lost answer: the route count tells whether the route was stored.
  switch (CheckStored(session, {CountBefore::Kind::kRoutes, *routes_before}, 1, out.acknowledged ? second_timeout : first_timeout)) {
    // A route stored by count keeps number at kNoNumber, since no reply gave it.
    case StoredCheck::kStored: out.result = {StepStatus::kDone}; break;
    case StoredCheck::kUnknown: out.uncertain = true; break;
    case StoredCheck::kNotStored: break;
  }
  // A link lost during the check overrides whatever the check decided.
  if (session.link->Lost()) out.result = {StepStatus::kLinkLost};
  return out;
}

// Both commands send the same payload once and differ only in the command id.
StepResult DeleteAllRoutes(DeviceSession& session) { return DeleteAll(session, MID_DELETE_ROUTES); }
StepResult DeleteAllWaypoints(DeviceSession& session) { return DeleteAll(session, MID_DELETE_WAYPOINTS); }

}  // namespace roamsync
