#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "link/command_set.h"
#include "link/frame.h"
#include "link/frame_receiver.h"
#include "link/receive_ring.h"

namespace roamsync {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Frame(std::uint8_t id, Bytes data = {}) {
  Bytes out(data.size() + 10);
  out.resize(BuildFrame(id, data, out));
  return out;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Every result Step reports while the stream is fed byte by byte.
std::vector<int> Results(FrameReceiver& rx, const Bytes& stream) {
  std::vector<int> results;
  for (const std::uint8_t b : stream) {
    const int r = rx.Step(b);
    if (r != kFrameIncomplete) results.push_back(r);
  }
  return results;
}

TEST(FrameReceiver, FindsFramesAndRejectsBadOnes) {
  Bytes bad_end = Frame(MID_DATA, {1, 2});
  bad_end[bad_end.size() - 1] = 0xB2;
  Bytes bad_sum = Frame(MID_DATA, {1, 2});
  bad_sum[bad_sum.size() - 4] += 1;
  const Bytes oversize = {0xA0, 0xA2, 0xFA, 0x7F};  // L = 32762: frame + 0 would need 32771 bytes
  const Bytes largest = Frame(0x44, Bytes(32760, 0x01));  // L = 32761 just fits

  struct Case {
    const char* legend;
    Bytes stream;
    std::vector<int> expected;
  } cases[] = {
      {"acknowledgement", {0xA0, 0xA2, 0x01, 0x00, 0x0C, 0x0C, 0x00, 0xB0, 0xB3}, {MID_ACK}},
      {"noise before a frame is dropped", Join({{0x00, 0x13, 0xB0}, Frame(0x20)}), {0x20}},
      {"doubled A0 disarms, the A2 after it is ignored",
       {0x00, 0xA0, 0xA0, 0xA2, 0x01, 0x00, 0x0C, 0x0C, 0x00, 0xB0, 0xB3},
       {}},
      {"bad end mark, then a good frame", Join({bad_end, Frame(MID_ACK)}), {kFrameBadEnd, MID_ACK}},
      {"checksum off by one, then a good frame", Join({bad_sum, Frame(MID_ACK)}), {kFrameBadChecksum, MID_ACK}},
      {"oversize length abandoned at once, then a good frame", Join({oversize, Frame(MID_ACK)}),
       {kFrameBadEnd, MID_ACK}},
      {"length 0 has no identifier", Join({{0xA0, 0xA2, 0x00, 0x00, 0x00, 0x00, 0xB0, 0xB3}, Frame(MID_ACK)}),
       {kFrameBadEnd, MID_ACK}},
      {"largest frame the buffer holds", largest, {0x44}},
      {"checksum wraps at 15 bits", Frame(MID_DATA, Bytes(300, 0xFF)), {MID_DATA}},
  };
  for (const auto& c : cases) {
    FrameReceiver rx;
    EXPECT_EQ(Results(rx, c.stream), c.expected) << c.legend;
    EXPECT_TRUE(rx.Hunting()) << c.legend;
  }
}

TEST(FrameReceiver, ReplyAccessorsReflectTheLastGoodFrame) {
  FrameReceiver rx;
  Results(rx, Frame(MID_DATA, {'V', '1', '.', '3'}));
  EXPECT_EQ(rx.ReplyLength(), 5);
  EXPECT_EQ(Bytes(rx.ReplyPayload().begin(), rx.ReplyPayload().end()), (Bytes{'V', '1', '.', '3'}));
  EXPECT_EQ(rx.ReplyData()[4 + 4], 0) << "a 0 byte follows checksum and end mark";
}

TEST(ReceiveFrame, TimeOutKeepsAPartialFrameForTheNextCall) {
  ReceiveRing ring;
  FrameReceiver rx;
  const Bytes frame = Frame(MID_DATA, {1, 2, 3});
  ring.Put(frame.data(), 6);
  EXPECT_EQ(rx.ReceiveFrame(ring, 30), kFrameTimeout);
  EXPECT_FALSE(rx.Hunting());
  ring.Clear();  // emptying the ring does not reset the receiver
  ring.Put(frame.data() + 6, frame.size() - 6);
  EXPECT_EQ(rx.ReceiveFrame(ring, 30), MID_DATA);
  EXPECT_EQ(rx.ReplyLength(), 4);
}

TEST(ReceiveFrame, ZeroTimeOutWaitsUntilAFrameArrives) {
  ReceiveRing ring;
  FrameReceiver rx;
  std::thread late([&ring] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const Bytes ack = Frame(MID_ACK);
    ring.Put(ack.data(), ack.size());
  });
  EXPECT_EQ(rx.ReceiveFrame(ring, 0), MID_ACK);
  late.join();
}

TEST(WaitForReply, SkipsOtherFramesAndTimesOut) {
  ReceiveRing ring;
  FrameReceiver rx;
  const Bytes ack = Frame(MID_ACK);
  for (int i = 0; i < 3; ++i) ring.Put(ack.data(), ack.size());
  EXPECT_EQ(rx.WaitForReply(ring, MID_DATA, 500), kReplyTimedOut);
  EXPECT_EQ(ring.Available(), 0u) << "the acknowledgements were consumed and skipped";
}

TEST(WaitForReply, FirstFrameRuleDiffersFromWaitRule) {
  const Bytes stray_then_data = Join({Frame(MID_ACK), Frame(MID_DATA, {'V'})});
  {
    ReceiveRing ring;
    FrameReceiver rx;
    ring.Put(stray_then_data.data(), stray_then_data.size());
    EXPECT_EQ(rx.ReceiveFrame(ring, 1000), MID_ACK) << "a first-frame query sees the stray frame and fails";
  }
  {
    ReceiveRing ring;
    FrameReceiver rx;
    ring.Put(stray_then_data.data(), stray_then_data.size());
    EXPECT_EQ(rx.WaitForReply(ring, MID_DATA, 500), kReplyReceived) << "a waiting query skips it";
    EXPECT_EQ(rx.ReplyPayload()[0], 'V');
  }
  {
    ReceiveRing ring;
    FrameReceiver rx;
    ring.Put(stray_then_data.data(), stray_then_data.size());
    EXPECT_EQ(rx.WaitForReply(ring, 0, 500), kReplyReceived) << "identifier 0 takes any good frame";
    EXPECT_EQ(rx.ReplyLength(), 1);
  }
}

}  // namespace
}  // namespace roamsync
