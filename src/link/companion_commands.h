#pragma once
// Identifiers of our own for what only the companion tool asks of a receiver (logger data,
// settings, user name, clearing the speed histories). They lie in a range the application
// never sends. Replies use MID_DATA and MID_ACK like the rest of the protocol.
#include <cstdint>

namespace roamsync {

inline constexpr std::uint8_t RSX_READ_LOG = 0x70;          // Req(first record, count <= 512, 0) -> MID_DATA records
inline constexpr std::uint8_t RSX_READ_SETTINGS = 0x71;     // Cmd -> MID_DATA 256-byte settings block
inline constexpr std::uint8_t RSX_WRITE_SETTINGS = 0x72;    // 256-byte block -> MID_ACK
inline constexpr std::uint8_t RSX_READ_USER_NAME = 0x73;    // Cmd -> MID_DATA name (no terminator)
inline constexpr std::uint8_t RSX_WRITE_USER_NAME = 0x74;   // name, 0..13 characters -> MID_ACK
inline constexpr std::uint8_t RSX_CLEAR_MAX_SPEEDS = 0x75;  // Cmd -> MID_ACK
inline constexpr std::uint8_t RSX_CLEAR_AVG_SPEEDS = 0x76;  // Cmd -> MID_ACK

inline constexpr std::uint32_t kLogRecordsPerRead = 512;
inline constexpr std::uint32_t kSettingsBlockSize = 256;
inline constexpr std::uint32_t kMaxUserNameLength = 13;

}  // namespace roamsync
