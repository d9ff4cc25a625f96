/*
 * Checks the wire frame: A0 A2, a little-endian length of identifier plus data, the identifier,
 * the data, a little-endian checksum and B0 B3. BuildFrame writes this into a caller's buffer
 * followed by one zero byte and returns the frame length. The Send functions emit the same bytes
 * through a ByteSink, differing only in how many Write calls they make.
 */
#include <gtest/gtest.h>

#include <vector>

#include "link/command_set.h"
#include "link/frame.h"

namespace roamsync {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Keeping each Write call as its own element lets tests count the writes as well as compare the
// joined bytes; every write reports success.
struct RecordingSink : ByteSink {
  std::vector<Bytes> writes;
  bool Write(const std::uint8_t* bytes, std::size_t length) override {
    writes.emplace_back(bytes, bytes + length);
    return true;
  }
  Bytes All() const {
    Bytes all;
    for (const auto& w : writes) all.insert(all.end(), w.begin(), w.end());
    return all;
  }
};

Bytes Repeated(std::size_t n, std::uint8_t byte, Bytes tail = {}) {
  Bytes bytes(n, byte);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  return bytes;
}

// The sum covers identifier and data and keeps its low 15 bits. For example, 3 + 255 + 255 = 513,
// and 200 × 255 = 51000 becomes 51000 − 32768 = 18232.
TEST(FrameChecksum, SumsBytesModulo32768) {
  struct Case {
    const char* legend;
    Bytes bytes;
    std::uint16_t expected;
  } cases[] = {
      {"empty", {}, 0},
      {"id 3 with FF FF", {0x03, 0xFF, 0xFF}, 513},
      {"sum of exactly 32768 wraps to 0", Repeated(128, 0xFF, {0x80}), 0},
      {"sum of 51000 keeps its low 15 bits", Repeated(200, 0xFF), 51000 - 32768},
  };
  for (const auto& c : cases) EXPECT_EQ(FrameChecksum(c.bytes), c.expected) << c.legend;
}

TEST(BuildFrame, ProducesTheWireBytesOfKnownRequests) {
  struct Case {
    const char* legend;
    std::uint8_t id;
    std::uint32_t value;
    std::uint16_t count;
    std::uint8_t flag;
    Bytes wire;
  } cases[] = {
      {"16 waypoints from index 0", MID_READ_WAYPOINTS, 0, 16, 1,
       {0xA0, 0xA2, 0x08, 0x00, 0x28, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x01, 0x39, 0x00, 0xB0, 0xB3}},
      {"memory read of 0x4000 at 0x400E0000", MID_READ_MEMORY, 0x400E0000, 0x4000, 0,
       {0xA0, 0xA2, 0x08, 0x00, 0x14, 0x00, 0x00, 0x0E, 0x40, 0x00, 0x40, 0x00, 0xA2, 0x00, 0xB0, 0xB3}},
  };
  for (const auto& c : cases) {
    // The record holds the value as four little-endian bytes, then the count as two, then the flag
    // as one. That is 7 bytes, so the length field reads 8 with the identifier and the frame is 16
    // bytes.
    const RequestRecord record = PackRequest(c.value, c.count, c.flag);
    // Filling with 0xEE shows exactly which bytes BuildFrame touched.
    Bytes out(32, 0xEE);
    const std::size_t n = BuildFrame(c.id, record, out);
    EXPECT_EQ(n, 16u) << c.legend;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), c.wire) << c.legend;
    EXPECT_EQ(out[16], 0) << c.legend << ": terminating zero after the frame";
    EXPECT_EQ(out[17], 0xEE) << c.legend << ": nothing written past the terminator";

    RecordingSink sent;
    ASSERT_TRUE(SendRequest(sent, c.id, c.value, c.count, c.flag));
    EXPECT_EQ(sent.writes.size(), 3u) << c.legend << ": header, data and trailer";
    EXPECT_EQ(sent.All(), c.wire) << c.legend;

    RecordingSink built;
    ASSERT_TRUE(SendBuiltRequest(built, c.id, c.value, c.count, c.flag));
    ASSERT_EQ(built.writes.size(), 1u) << c.legend;
    EXPECT_EQ(built.writes[0], c.wire) << c.legend;
  }
}

// A 19-byte frame (2 + 2 + 1 identifier + 10 data + 2 + 2) plus its terminator needs 20 bytes. One
// byte less makes BuildFrame return 0 rather than a cut frame.
TEST(BuildFrame, RefusesAnOutputThatCannotHoldFrameAndTerminator) {
  const Bytes data(10, 1);
  Bytes exact(10 + 10);
  EXPECT_EQ(BuildFrame(0x16, data, exact), 19u);
  Bytes short_by_one(10 + 9);
  EXPECT_EQ(BuildFrame(0x16, data, short_by_one), 0u);
}

TEST(SendCommand, WritesTheNineByteFrameInOneWrite) {
  RecordingSink sink;
  SendCommand(sink, MID_QUERY_INFO);
  ASSERT_EQ(sink.writes.size(), 1u);
  EXPECT_EQ(sink.writes[0], (Bytes{0xA0, 0xA2, 0x01, 0x00, 0x20, 0x20, 0x00, 0xB0, 0xB3}));
}

TEST(SendFrame, ChecksumCoversIdentifierAndData) {
  RecordingSink sink;
  const Bytes data = {0xFF, 0xFF};
  // Length 3 is the identifier plus two data bytes. The checksum is 3 + 255 + 255 = 513, sent as
  // 01 02.
  SendFrame(sink, MID_DATA, data);
  EXPECT_EQ(sink.All(), (Bytes{0xA0, 0xA2, 0x03, 0x00, 0x03, 0xFF, 0xFF, 0x01, 0x02, 0xB0, 0xB3}));
}

}  // namespace
}  // namespace roamsync
