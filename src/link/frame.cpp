/*
 * Encodes frames in the layout set out in frame.h, with the length field one more than the data
 * and a 15-bit checksum over identifier and data. A frame goes out either built whole into one
 * buffer and sent in one write (BuildFrame, SendBuiltRequest, SendCommand) or as header, data and
 * trailer writes (SendFrame, SendRequest).
 */
#include "link/frame.h"

namespace roamsync {

// The 32-bit sum cannot overflow: at most 0xFFFE bytes of 255 each.
std::uint16_t FrameChecksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  for (const std::uint8_t byte : bytes) sum += byte;
  return static_cast<std::uint16_t>(sum & kChecksumMask);
}

namespace {
// The identifier is added because the checksum covers all L bytes from offset 4, identifier
// included.
std::uint16_t IdChecksum(std::uint8_t id, std::span<const std::uint8_t> data) {
  return static_cast<std::uint16_t>((id + FrameChecksum(data)) & kChecksumMask);
}
constexpr std::size_t kMaxData = 0xFFFE;  // L = data + 1 must fit in 16 bits
}  // namespace

std::size_t BuildFrame(std::uint8_t id, std::span<const std::uint8_t> data, std::span<std::uint8_t> out) {
  const std::size_t n = data.size();
  // Needs n + 10 bytes: n + 9 of frame and one terminator. Example: a 7-byte request gives L = 8,
  // end marks at 14 and 15, terminator at 16, and a return of 16.
  if (n > kMaxData || out.size() < n + kFrameOverhead + 2) return 0;
  std::uint8_t* p = out.data();
  p[0] = kFrameStart1;
  p[1] = kFrameStart2;
  StoreU16(p + 2, static_cast<std::uint16_t>(n + 1));
  p[4] = id;
  for (std::size_t i = 0; i < n; ++i) p[kFrameHeaderSize + i] = data[i];
  StoreU16(p + kFrameHeaderSize + n, IdChecksum(id, data));
  p[n + 7] = kFrameEnd1;
  p[n + 8] = kFrameEnd2;
  p[n + 9] = 0;
  return n + 9;
}

RequestRecord PackRequest(std::uint32_t value, std::uint16_t count, std::uint8_t flag) {
  RequestRecord record{};
  StoreU32(record.data(), value);
  StoreU16(record.data() + 4, count);
  record[6] = flag;
  return record;
}

bool SendCommand(ByteSink& sink, std::uint8_t id) {
  // With no data, L is 1 and the checksum is the identifier itself, stored low byte first.
  const std::uint8_t frame[9] = {kFrameStart1, kFrameStart2, 1, 0, id, id, 0, kFrameEnd1, kFrameEnd2};
  return sink.Write(frame, sizeof(frame));
}

bool SendFrame(ByteSink& sink, std::uint8_t id, std::span<const std::uint8_t> data) {
  if (data.size() > kMaxData) return false;
  std::uint8_t header[kFrameHeaderSize] = {kFrameStart1, kFrameStart2, 0, 0, id};
  StoreU16(header + 2, static_cast<std::uint16_t>(data.size() + 1));
  std::uint8_t trailer[4] = {0, 0, kFrameEnd1, kFrameEnd2};
  StoreU16(trailer, IdChecksum(id, data));
  bool ok = sink.Write(header, sizeof(header));
  // Each write is still attempted after a failed one, with Write called before ok is tested; any
  // failure makes the result false.
  if (!data.empty()) ok = sink.Write(data.data(), data.size()) && ok;
  return sink.Write(trailer, sizeof(trailer)) && ok;
}

bool SendRequest(ByteSink& sink, std::uint8_t id, std::uint32_t value, std::uint16_t count, std::uint8_t flag) {
  const RequestRecord record = PackRequest(value, count, flag);
  return SendFrame(sink, id, record);
}

bool SendBuiltRequest(ByteSink& sink, std::uint8_t id, std::uint32_t value, std::uint16_t count, std::uint8_t flag) {
  const RequestRecord record = PackRequest(value, count, flag);
  std::array<std::uint8_t, record.size() + kFrameOverhead + 2> frame{};
  const std::size_t length = BuildFrame(id, record, frame);
  return sink.Write(frame.data(), length);
}

}  // namespace roamsync
