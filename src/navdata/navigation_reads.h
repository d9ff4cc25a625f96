#pragma once
// Reading the receiver's waypoints, routes and track over an open link. Every reply is checked
// before it is taken: a reply shorter (or longer) than what was asked for, or one that repeats a
// waypoint or route number already received (the answer to another request), is a failed step,
// tried again within the budget; late replies are kept apart from the answers to later
// requests by letting the line go quiet after a failure; the track is checked against the
// receiver's own checksums.
#include <cstdint>
#include <vector>

#include "device/device_session.h"
#include "link/transactions.h"
#include "ui/ui.h"

namespace roamsync {

struct WaypointTransfer {
  std::vector<std::uint8_t> records;  // the blocks received, in order
  bool complete = false;              // every announced record came
  bool link_lost = false;
  bool cancelled = false;             // the person stopped the command
};
// Asks for count waypoints, 16 at a time, with five failures allowed for the whole phase.
// Reports the bytes received as progress.
WaypointTransfer ReadWaypointRecords(DeviceSession& session, Ui& ui, std::uint16_t count);

struct RouteTransfer {
  std::vector<std::uint8_t> records;  // the routes received, one after the other
  int received = 0;
  std::vector<int> lost;              // numbers (from 1) of the routes that did not come whole
  bool link_lost = false;
  bool cancelled = false;             // the person stopped the command
};
// Asks for count routes one at a time; a route that does not come whole is not asked for again.
// Reports the route number as progress.
RouteTransfer ReadRouteRecords(DeviceSession& session, Ui& ui, std::uint8_t count);

// The track variant of the memory read: 16 KiB steps dropping to 512 bytes after the first
// failure, 30 failures in all. Reads into destination and reports the bytes done as progress.
BlockReadResult ReadTrackMemory(DeviceSession& session, Ui& ui, std::uint32_t address, std::uint32_t length,
                                std::uint8_t* destination, int failure_budget);

enum class TrackCheck : std::uint8_t {
  kVerified,       // the receiver's sums agree with the bytes received
  kIncomplete,     // the read stopped before the end
  kMismatch,       // the sums still differ after reading again
  kNoChecksum,     // the receiver did not answer the checksum requests
  kLinkLost,
  kCancelled,      // the person stopped the command
};
struct TrackTransfer {
  std::vector<std::uint8_t> bytes;  // length bytes; valid up to got
  std::uint32_t got = 0;
  TrackCheck check = TrackCheck::kIncomplete;
  std::uint32_t receiver_sum = 0;   // the receiver's sum over the range
  std::uint32_t received_sum = 0;   // the sum of the bytes received
};
// Reads the track image and verifies it with MID_CHECKSUM_MEMORY: each checksum step whose sum
// differs from the bytes received is read again, within what is left of the 30 failures.
TrackTransfer ReadVerifiedTrack(DeviceSession& session, Ui& ui, std::uint32_t address, std::uint32_t length);

}  // namespace roamsync
