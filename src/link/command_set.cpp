/*
 * Holds the protocol's request table and the growth rules of the upload replies, and derives reply
 * time-outs from the two. Lookups are linear scans of small constant arrays. FindCommand gives
 * null for any identifier not in the table. GrowthOf falls back to a rule that adds nothing and
 * names no second reply, so the time-out functions work for every command.
 */
#include "link/command_set.h"

#include <algorithm>
#include <array>

namespace roamsync {

namespace {
using enum RequestShape;
using enum ReplyRule;

// Time-outs growing with the attempt number or record count are completed by their owners
// from the base values here.
constexpr std::array<CommandSpec, 24> kCommands = {{
    {MID_CHECKSUM_MEMORY, "MID_CHECKSUM_MEMORY", kBuilt, kWait, MID_DATA, 2000, 0, 3},
    {MID_ERASE_MEMORY, "MID_ERASE_MEMORY", kBuilt, kWait, MID_DONE, 4000, 4000, 1},
    {MID_READ_MEMORY, "MID_READ_MEMORY", kBuilt, kWait, MID_DATA, 6000, 0, 3},
    {MID_WRITE_MEMORY, "MID_WRITE_MEMORY", kBuilt, kWait, MID_DONE, 2000, kWritePauseMs, 10},
    {MID_DELETE_LOG, "MID_DELETE_LOG", kCommand, kWait, MID_ACK, 5000, 0, 3},
    {MID_QUERY_INFO, "MID_QUERY_INFO", kCommand, kFirst, MID_DATA, 1000, 0, 1},
    {MID_READ_ROUTE, "MID_READ_ROUTE", kRequest, kWait, MID_DATA, 2000, 0, 1},
    {MID_READ_WAYPOINTS, "MID_READ_WAYPOINTS", kRequest, kWait, MID_DATA, 4000, 0, 5},
    {MID_UPLOAD_WAYPOINTS, "MID_UPLOAD_WAYPOINTS", kBuilt, kFirst, MID_ACK, 3000, 750, 5},
    {MID_UPLOAD_ROUTE, "MID_UPLOAD_ROUTE", kData, kFirst, MID_ACK, 5000, 0, 1},
    {MID_DELETE_ROUTES, "MID_DELETE_ROUTES", kData, kFirst, MID_ACK, 1000, 0, 1},
    {MID_DELETE_WAYPOINTS, "MID_DELETE_WAYPOINTS", kData, kFirst, MID_ACK, 4000, 0, 1},
    {MID_WAYPOINT_TEXT, "MID_WAYPOINT_TEXT", kData, kFirst, MID_ACK, 4000, 0, 2},
    {MID_ADD_WAYPOINTS, "MID_ADD_WAYPOINTS", kData, kFirst, MID_DATA, 4000, 0, 5},
    {MID_READ_SPEEDS_1, "MID_READ_SPEEDS_1", kCommand, kFirst, MID_DATA, 1000, 0, 1},
    {MID_READ_SPEEDS_2, "MID_READ_SPEEDS_2", kCommand, kFirst, MID_DATA, 1000, 0, 1},
    {MID_PREPARE_RESTORE, "MID_PREPARE_RESTORE", kCommand, kWait, MID_ACK, 500, 0, 1},
    {MID_SYNC, "MID_SYNC", kCommand, kWait, MID_ACK, 500, 0, 2},
    {MID_MODEL_PROBE, "MID_MODEL_PROBE", kCommand, kWait, MID_ACK, 500, 0, 2},
    {MID_UPDATE_PROBE, "MID_UPDATE_PROBE", kCommand, kWait, MID_ACK, 500, 0, 1},
    {MID_QUIT, "MID_QUIT", kCommand, kNone, 0, 0, 0, 1},
    {MID_RESTART, "MID_RESTART", kCommand, kNone, 0, 0, 0, 1},
    {MID_INTERNAL_BOOT, "MID_INTERNAL_BOOT", kBuilt, kWait, MID_DONE, 2000, 0, 3},
    {MID_QUERY_VERSION, "MID_QUERY_VERSION", kCommand, kWait, MID_DATA, 500, 0, 1},
}};

// Keeps CommandTable's promise of numerical order checked at compile time: an entry added out of
// place fails the build.
static_assert(std::is_sorted(kCommands.begin(), kCommands.end(),
                             [](const CommandSpec& a, const CommandSpec& b) { return a.id < b.id; }),
              "the command table is kept in numerical order");

// MID_NAK as the second reply means none is awaited; with every field 0, SecondReplyTimeoutMs
// gives 0 for such a command.
constexpr ReplyGrowth kNoGrowth{0, 0, 0, MID_NAK, 0, 0, 0, 0};
// id, per attempt, per record, second reply, its base, per attempt, per record, pause after data
constexpr std::array<ReplyGrowth, 3> kGrowth = {{
    {MID_UPLOAD_WAYPOINTS, 1000, 0, MID_DATA, 2000, 1000, 50, 100},
    {MID_UPLOAD_ROUTE, 0, 0, MID_DATA, 4000, 0, 0, 0},
    {MID_ADD_WAYPOINTS, 0, 200, MID_NAK, 0, 0, 0, 0},
}};
}  // namespace

std::span<const CommandSpec> CommandTable() { return kCommands; }

// Returns a reference into static storage, valid for the whole run.
const ReplyGrowth& GrowthOf(std::uint8_t id) {
  const auto it = std::find_if(kGrowth.begin(), kGrowth.end(), [id](const ReplyGrowth& g) { return g.id == id; });
  return it == kGrowth.end() ? kNoGrowth : *it;
}

// Example: MID_UPLOAD_WAYPOINTS on attempt 2 is 3000 + 1000 x 2 + 0 x records = 5000 ms;
// MID_ADD_WAYPOINTS with 10 records is 4000 + 200 x 10 = 6000 ms.
unsigned FirstReplyTimeoutMs(const CommandSpec& command, unsigned attempt, unsigned records) {
  const ReplyGrowth& g = GrowthOf(command.id);
  return command.timeout_ms + g.per_attempt_ms * attempt + g.per_record_ms * records;
}

// Starts from the growth rule's own base, not the command's time-out. Example:
// MID_UPLOAD_WAYPOINTS, attempt 1, 15 records: 2000 + 1000 + 50 x 15 = 3750 ms.
unsigned SecondReplyTimeoutMs(const CommandSpec& command, unsigned attempt, unsigned records) {
  const ReplyGrowth& g = GrowthOf(command.id);
  return g.second_base_ms + g.second_per_attempt_ms * attempt + g.second_per_record_ms * records;
}

// Reply identifiers such as MID_ACK, MID_DONE or MID_NAK are not in the table and give null. A
// found pointer refers to the static table and stays valid.
const CommandSpec* FindCommand(std::uint8_t id) {
  const auto it = std::find_if(kCommands.begin(), kCommands.end(), [id](const CommandSpec& c) { return c.id == id; });
  return it == kCommands.end() ? nullptr : &*it;
}

}  // namespace roamsync
