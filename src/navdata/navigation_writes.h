#pragma once
// Writing waypoints and routes into the receiver, and deleting them, over an open link: the
// transactions of the uploads, each with its attempts and its growing time-outs from the
// command table. Once a frame that changes the receiver is out, a cancel request waits for its
// reply; a cancel takes effect between transactions.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "device/device_session.h"
#include "link/transactions.h"

namespace roamsync {

// What the receiver said to an upload transaction.
struct UploadReply {
  StepResult result;          // done when the receiver confirmed the transaction
  bool acknowledged = false;  // the first reply was MID_ACK (or the receiver's count showed the block stored)
  std::uint16_t number = 0;   // the receiver's number of the new waypoint or route
  int attempts = 0;           // how many times the frames went out
  // The answer was lost and the receiver's count could not tell whether it was stored: sending
  // it again could store it twice, so the upload stops here.
  bool uncertain = false;
};

// The receiver's count of the kind an upload adds to, before the transaction: with it, an answer
// that is lost is settled by reading the count again instead of sending the frames once more.
struct CountBefore {
  enum class Kind : std::uint8_t { kWaypoints, kRoutes } kind = Kind::kWaypoints;
  std::uint16_t count = 0;
};

// A block of 1..15 waypoint records: header, 750 ms, the records, 100 ms, then MID_ACK and
// MID_DATA; up to five attempts while MID_ACK does not come. When count_before (the receiver's
// waypoint count before this block) is given, a missing MID_ACK is checked against the
// receiver's count before the block goes out again: a block the receiver stored although its
// answer was lost is not stored twice.
UploadReply UploadWaypointBlock(DeviceSession& session, std::span<const std::uint8_t> records,
                                std::optional<std::uint16_t> count_before);
// The check itself: whether the count now is the count before plus added.
enum class StoredCheck : std::uint8_t { kStored, kNotStored, kUnknown };
StoredCheck CheckStored(DeviceSession& session, const CountBefore& before, std::size_t added, unsigned timeout_ms);

// One waypoint record added; number is the receiver's number for it. Up to five attempts, with
// the same check of the count as above when count_before is given.
UploadReply AddOneWaypoint(DeviceSession& session, std::span<const std::uint8_t> record,
                           std::optional<std::uint16_t> count_before);

// The waypoint text frame: the number, the first 52 characters of text and a zero byte. Below
// feature level 0x20 nothing is sent and it counts as done.
StepResult SendWaypointTextFrame(DeviceSession& session, std::uint16_t number, std::string_view text);
// The data of that frame (what SendWaypointTextFrame sends).
std::vector<std::uint8_t> WaypointTextData(std::uint16_t number, std::string_view text);

// The records of a route that go into its upload frame: from the header up to, not including,
// the first record whose type word is 0xFFFF, at most ten.
std::span<const std::uint8_t> RouteFrameRecords(std::span<const std::uint8_t> route);
// One route (its frame records): MID_ACK, then MID_DATA whose first byte is the route number.
// Tried once; with routes_before, a lost answer is settled by the receiver's route count.
UploadReply UploadRouteFrame(DeviceSession& session, std::span<const std::uint8_t> frame_records,
                             std::optional<std::uint16_t> routes_before = std::nullopt);

// The two delete-all commands (00 00 F0 00), tried once each.
StepResult DeleteAllRoutes(DeviceSession& session);
StepResult DeleteAllWaypoints(DeviceSession& session);

}  // namespace roamsync
