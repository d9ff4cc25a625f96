#pragma once
// Frame layout, all fields little-endian:
//   0  A0 A2            start mark
//   2  L (2 bytes)      1 + number of data bytes (the identifier counts, marks and checksum do not)
//   4  id               message identifier
//   5  data (L-1)
//   L+4 checksum (2)    sum of the L bytes from offset 4, AND 0x7FFF
//   L+6 B0 B3           end mark
// A frame is L + 8 bytes long.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "link/byte_stream.h"

namespace roamsync {

inline constexpr std::uint8_t kFrameStart1 = 0xA0;
inline constexpr std::uint8_t kFrameStart2 = 0xA2;
inline constexpr std::uint8_t kFrameEnd1 = 0xB0;
inline constexpr std::uint8_t kFrameEnd2 = 0xB3;
inline constexpr std::size_t kFrameOverhead = 8;    // marks, length and checksum
inline constexpr std::size_t kFrameHeaderSize = 5;  // marks, length and identifier
inline constexpr std::uint16_t kChecksumMask = 0x7FFF;

// Seven-byte request record: value (4: address or first index), count (2), flag (1).
using RequestRecord = std::array<std::uint8_t, 7>;

// Sum of the bytes, each 0..255, modulo 32768.
std::uint16_t FrameChecksum(std::span<const std::uint8_t> bytes);

// Writes the frame of id and data into out followed by one 0 byte that is not counted.
// Returns data.size() + 9, the bytes to send; 0 when out cannot hold frame and terminator
// or the data is too long for the length field.
std::size_t BuildFrame(std::uint8_t id, std::span<const std::uint8_t> data, std::span<std::uint8_t> out);

RequestRecord PackRequest(std::uint32_t value, std::uint16_t count, std::uint8_t flag);

// Writes the nine-byte frame of an identifier without data in one write.
bool SendCommand(ByteSink& sink, std::uint8_t id);
// Writes a frame as three writes: header, data, trailer. True when all three went out.
bool SendFrame(ByteSink& sink, std::uint8_t id, std::span<const std::uint8_t> data);
// PackRequest, then SendFrame with the seven bytes.
bool SendRequest(ByteSink& sink, std::uint8_t id, std::uint32_t value, std::uint16_t count, std::uint8_t flag);
// PackRequest, then BuildFrame, sent in a single write.
bool SendBuiltRequest(ByteSink& sink, std::uint8_t id, std::uint32_t value, std::uint16_t count, std::uint8_t flag);

// Little-endian field helpers shared by every record codec.
inline std::uint16_t LoadU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t LoadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void StoreU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void StoreU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace roamsync
