#pragma once
// The receiver's vocabulary: every identifier we send or expect, with its reply, time-out and
// retry rule, held as one table.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace roamsync {

// Replies sent by the receiver (MID_ACK and MID_DATA also go the other way).
inline constexpr std::uint8_t MID_NAK = 0x00;
inline constexpr std::uint8_t MID_DATA = 0x03;
inline constexpr std::uint8_t MID_ACK = 0x0C;
inline constexpr std::uint8_t MID_DONE = 0xF3;

// Requests.
inline constexpr std::uint8_t MID_CHECKSUM_MEMORY = 0x05;
inline constexpr std::uint8_t MID_ERASE_MEMORY = 0x11;
inline constexpr std::uint8_t MID_READ_MEMORY = 0x14;
inline constexpr std::uint8_t MID_WRITE_MEMORY = 0x16;
inline constexpr std::uint8_t MID_DELETE_LOG = 0x1B;
inline constexpr std::uint8_t MID_QUERY_INFO = 0x20;
inline constexpr std::uint8_t MID_READ_ROUTE = 0x24;
inline constexpr std::uint8_t MID_READ_WAYPOINTS = 0x28;
inline constexpr std::uint8_t MID_UPLOAD_WAYPOINTS = 0x31;
inline constexpr std::uint8_t MID_UPLOAD_ROUTE = 0x32;
inline constexpr std::uint8_t MID_DELETE_ROUTES = 0x35;
inline constexpr std::uint8_t MID_DELETE_WAYPOINTS = 0x37;
inline constexpr std::uint8_t MID_WAYPOINT_TEXT = 0x38;
inline constexpr std::uint8_t MID_ADD_WAYPOINTS = 0x3C;
inline constexpr std::uint8_t MID_READ_SPEEDS_1 = 0x49;
inline constexpr std::uint8_t MID_READ_SPEEDS_2 = 0x4A;
inline constexpr std::uint8_t MID_PREPARE_RESTORE = 0x55;
inline constexpr std::uint8_t MID_SYNC = 0xD6;
inline constexpr std::uint8_t MID_MODEL_PROBE = 0xD8;
inline constexpr std::uint8_t MID_UPDATE_PROBE = 0xF0;
inline constexpr std::uint8_t MID_QUIT = 0xF2;
inline constexpr std::uint8_t MID_RESTART = 0xF5;
inline constexpr std::uint8_t MID_INTERNAL_BOOT = 0xFB;
inline constexpr std::uint8_t MID_QUERY_VERSION = 0xFE;

// How a request goes out.
enum class RequestShape : std::uint8_t {
  kCommand,    // one-byte command frame
  kRequest,    // seven-byte request record, sent as header, data, trailer
  kBuilt,      // seven-byte request record built into one write
  kData,       // a frame carrying the caller's block
};

// How its reply is awaited.
enum class ReplyRule : std::uint8_t {
  kNone,   // nothing comes back
  kWait,   // WaitForReply: frames with other identifiers are skipped
  kFirst,  // ReceiveFrame: the first frame must carry the identifier, anything else fails
};

struct CommandSpec {
  std::uint8_t id;
  std::string_view name;
  RequestShape shape;
  ReplyRule rule;
  std::uint8_t reply;          // identifier awaited
  std::uint16_t timeout_ms;    // base time-out of the reply
  std::uint16_t pause_ms;      // fixed pause between sending and waiting (erase, two-frame write)
  std::uint8_t attempts;       // attempts or failure budget; 1 = tried once
};

// Every request of the protocol, in numerical order.
std::span<const CommandSpec> CommandTable();

// The uploads' replies wait longer on each attempt and for each record sent, and some of them
// are followed by a second reply. Time-out of a reply = base + per_attempt x attempt (from 0) +
// per_record x records; the first reply's base is the command's own time-out.
struct ReplyGrowth {
  std::uint8_t id;
  std::uint16_t per_attempt_ms;
  std::uint16_t per_record_ms;
  std::uint8_t second_reply;           // awaited after the first reply; MID_NAK: none
  std::uint16_t second_base_ms;
  std::uint16_t second_per_attempt_ms;
  std::uint16_t second_per_record_ms;
  std::uint16_t pause_after_data_ms;   // after the data frame, before the replies are read
};
// The growth rule of a request; a rule of no growth and no second reply for the others.
const ReplyGrowth& GrowthOf(std::uint8_t id);
unsigned FirstReplyTimeoutMs(const CommandSpec& command, unsigned attempt, unsigned records);
unsigned SecondReplyTimeoutMs(const CommandSpec& command, unsigned attempt, unsigned records);
// The entry of a request identifier; none for a reply identifier or an unknown one.
const CommandSpec* FindCommand(std::uint8_t id);

// Step sizes fixed by the receiver.
inline constexpr std::uint32_t kReadMemoryStep = 0x4000;
inline constexpr std::uint32_t kTrackFallbackStep = 512;
inline constexpr std::uint32_t kWriteMemoryStep = 4064;  // 127 records of 32 bytes
inline constexpr std::uint32_t kChecksumStep = 0xFFFF;
inline constexpr std::uint32_t kWaypointsPerRead = 16;
inline constexpr std::uint32_t kScrambledImageBase = 0x41000000;
inline constexpr std::uint32_t kLargeEraseUnit = 0x20000;  // below the scrambled-image area
inline constexpr std::uint32_t kSmallEraseUnit = 0x1000;   // from the scrambled-image area up
inline constexpr std::uint16_t kWritePauseMs = 10;         // between write header and data frame
inline constexpr std::uint16_t kEraseSuccessPauseMs = 1000;
inline constexpr std::uint16_t kEraseFailurePauseMs = 500;

// The erase unit that holds an address.
constexpr std::uint32_t EraseUnitAt(std::uint32_t address) {
  return address < kScrambledImageBase ? kLargeEraseUnit : kSmallEraseUnit;
}

// Uploads.
inline constexpr std::uint32_t kWaypointsPerUpload = 15;    // records in one waypoint block
inline constexpr std::size_t kWaypointTextLimit = 52;       // characters of a waypoint text frame
inline constexpr std::int32_t kFeatureLevelWithTexts = 0x20;
inline constexpr std::uint32_t kDeleteAllData = 0x00F00000;  // 00 00 F0 00 on the wire
// The two places a receiver keeps its track (after the memory window of a PX16 and of a PX48).
inline constexpr std::uint32_t kTrackAreaLow = 0x400E0000;
inline constexpr std::uint32_t kTrackAreaHigh = 0x40120000;

// The track download's own budget; every other transfer takes its budget from the table.
inline constexpr int kTrackReadFailures = 30;

}  // namespace roamsync
