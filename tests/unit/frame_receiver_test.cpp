#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "link/clock.h"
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

// A clock that moves only when the source below waits.
class FakeClock final : public Clock {
 public:
  std::uint64_t NowMs() const override { return now; }
  std::uint64_t now = 0;
};

// Bytes that arrive at given times on the fake clock. Waiting moves the clock to the next
// arrival or by the time asked, whichever is sooner, so hours pass in microseconds.
class ScheduledSource final : public ByteSource {
 public:
  explicit ScheduledSource(FakeClock& clock) : clock_(clock) {}
  void At(std::uint64_t ms, const Bytes& bytes) { arrivals_.insert({ms, bytes}); }
  // The same frame every period_ms from period_ms up to until_ms.
  void Every(std::uint64_t period_ms, std::uint64_t until_ms, const Bytes& bytes) {
    for (std::uint64_t t = period_ms; t <= until_ms; t += period_ms) At(t, bytes);
  }
  int GetByte() override {
    while (!arrivals_.empty() && arrivals_.begin()->first <= clock_.now) {
      const Bytes& b = arrivals_.begin()->second;
      ready_.insert(ready_.end(), b.begin(), b.end());
      arrivals_.erase(arrivals_.begin());
    }
    if (ready_.empty()) return -1;
    const int byte = ready_.front();
    ready_.pop_front();
    return byte;
  }
  void WaitForBytes(unsigned timeout_ms) override {
    std::uint64_t until = clock_.now + timeout_ms;
    if (!arrivals_.empty()) until = std::min(until, std::max(clock_.now, arrivals_.begin()->first));
    clock_.now = until;
  }

 private:
  FakeClock& clock_;
  std::multimap<std::uint64_t, Bytes> arrivals_;
  std::deque<std::uint8_t> ready_;
};

TEST(ReceiveTimeOuts, EveryWaitEndsWithinItsTimeOutPlusOnePoll) {
  // Each case: a time-out, and what arrives meanwhile. Without a good frame of the wanted
  // identifier the wait must end no earlier than its time-out and no later than one poll (plus
  // the 10 ms resolution of the reply clock) after it; time-outs of 65 536 ms and more once
  // never expired, and skipped frames once restarted the clock.
  constexpr std::uint64_t kSlack = FrameReceiver::kPollMs + 10;
  struct Case {
    const char* legend;
    unsigned timeout;
    bool wait_for_reply;       // WaitForReply for MID_DATA, else ReceiveFrame
    std::uint64_t stray_every;  // an acknowledgement every so many ms (0: none)
  } cases[] = {
      {"10 ms, silence", 10, false, 0},
      {"65 535 ms, silence", 65535, false, 0},
      {"65 536 ms, silence", 65536, false, 0},
      {"300 000 ms, silence", 300000, false, 0},
      {"10 ms, skipping acknowledgements", 10, true, 4},
      {"65 535 ms, skipping acknowledgements", 65535, true, 400},
      {"65 536 ms, skipping acknowledgements", 65536, true, 400},
      {"300 000 ms, skipping acknowledgements", 300000, true, 400},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    clock.now = 1'000'000;  // not at zero: nothing may depend on where the clock started
    ScheduledSource source(clock);
    if (c.stray_every != 0) source.Every(clock.now + c.stray_every, clock.now + 2 * c.timeout + 1000, Frame(MID_ACK));
    FrameReceiver rx(clock);
    const std::uint64_t start = clock.now;
    const int result = c.wait_for_reply ? rx.WaitForReply(source, MID_DATA, c.timeout) : rx.ReceiveFrame(source, c.timeout);
    EXPECT_EQ(result, c.wait_for_reply ? kReplyTimedOut : kFrameTimeout) << c.legend;
    EXPECT_GE(clock.now - start, c.timeout) << c.legend;
    EXPECT_LE(clock.now - start, c.timeout + kSlack) << c.legend;
  }
}

// Counts the calls a wait makes, and asks it to stop after a given number of them.
class CountingWaiting final : public Waiting {
 public:
  void Idle() override {
    ++idles;
    if (cancel_after != 0 && idles >= cancel_after) cancel = true;
  }
  bool CancelRequested() const override { return cancel; }
  int idles = 0;
  int cancel_after = 0;
  bool cancel = false;
};

TEST(ReceiverWaits, CallIdleThroughSilenceAndThroughALongFrame) {
  // Silence until the time-out: Idle at least every 20 ms of it.
  {
    FakeClock clock;
    ScheduledSource source(clock);
    CountingWaiting waiting;
    FrameReceiver rx(clock, waiting);
    EXPECT_EQ(rx.WaitForReply(source, MID_DATA, 1000), kReplyTimedOut);
    EXPECT_GE(waiting.idles, 45) << "1 s of silence";
  }
  // A 2000-byte reply arriving a byte a millisecond never leaves the source idle, yet the
  // wait must still call Idle, and the frame progress must follow its bytes.
  {
    FakeClock clock;
    ScheduledSource source(clock);
    const Bytes reply = Frame(MID_DATA, Bytes(1990, 0x33));
    for (std::size_t i = 0; i < reply.size(); ++i) source.At(i + 1, {reply[i]});
    CountingWaiting waiting;
    FrameReceiver rx(clock, waiting);
    std::vector<std::size_t> partial;
    {
      FrameReceiver::FrameProgress progress(rx, [&](std::size_t got) { partial.push_back(got); });
      EXPECT_EQ(rx.WaitForReply(source, MID_DATA, 6000), kReplyReceived);
    }
    EXPECT_GE(waiting.idles, 90) << "2 s of a streaming reply";
    ASSERT_GE(partial.size(), 90u);
    EXPECT_TRUE(std::is_sorted(partial.begin(), partial.end()));
    EXPECT_GT(partial.back(), 1900u);
  }
}

TEST(ReceiverWaits, CancelEndsAWaitUnlessShielded) {
  for (const bool shielded : {false, true}) {
    FakeClock clock;
    ScheduledSource source(clock);
    CountingWaiting waiting;
    waiting.cancel_after = 5;  // about 100 ms into the wait
    FrameReceiver rx(clock, waiting);
    std::optional<FrameReceiver::CancelShield> shield;
    if (shielded) shield.emplace(rx);
    EXPECT_EQ(rx.WaitForReply(source, MID_DATA, 3000), shielded ? kReplyTimedOut : kReplyCancelled);
    EXPECT_EQ(clock.now >= 3000, shielded) << "an erase or write step is waited for to its end";
    EXPECT_EQ(rx.CancelRequested(), !shielded);
    shield.reset();
    EXPECT_TRUE(rx.CancelRequested());
    EXPECT_EQ(rx.ReceiveGoodFrame(source, 1000), kFrameCancelled) << "no wait starts once a cancel is asked";
  }
}

TEST(ReceiveTimeOuts, ZeroWaitsForAsLongAsItTakes) {
  for (const bool wait_for_reply : {false, true}) {
    FakeClock clock;
    ScheduledSource source(clock);
    source.Every(400, 399'600, Frame(MID_ACK));
    source.At(400'000, Frame(MID_DATA, {7}));
    FrameReceiver rx(clock);
    if (wait_for_reply) {
      EXPECT_EQ(rx.WaitForReply(source, MID_DATA, 0), kReplyReceived);
    } else {
      int result = kFrameTimeout;
      while ((result = rx.ReceiveFrame(source, 0)) == MID_ACK) {
      }
      EXPECT_EQ(result, MID_DATA);
    }
    EXPECT_EQ(clock.now, 400'000u) << "the frame after 400 s is still awaited";
    EXPECT_EQ(rx.ReplyPayload()[0], 7);
  }
}

TEST(DiscardUntilQuiet, WaitsForSilenceWithinItsLimitAndDropsAPartialFrame) {
  struct Case {
    const char* legend;
    std::uint64_t chatter_until;  // a byte every 100 ms until then
    std::uint64_t expected_end;
  } cases[] = {
      {"quiet line ends after the quiet time", 0, 250},
      {"a late reply is waited out", 1000, 1250},
      {"endless chatter ends at the limit", 100'000, 6000},
  };
  for (const auto& c : cases) {
    FakeClock clock;
    ScheduledSource source(clock);
    if (c.chatter_until != 0) source.Every(100, c.chatter_until, {0x55});
    FrameReceiver rx(clock);
    const Bytes partial = {0xA0, 0xA2, 0x10, 0x00, 0x03};
    for (const std::uint8_t b : partial) rx.Step(b);
    ASSERT_FALSE(rx.Hunting());
    rx.DiscardUntilQuiet(source, 250, 6000);
    EXPECT_GE(clock.now, c.expected_end) << c.legend;
    EXPECT_LE(clock.now, c.expected_end + 30) << c.legend;
    EXPECT_TRUE(rx.Hunting()) << c.legend << ": the next frame is looked for from its start";
  }
}

TEST(ReceiveGoodFrame, FramesSpoiltByNoiseAreSkipped) {
  ReceiveRing ring;
  FrameReceiver rx;
  Bytes spoilt = Frame(MID_DATA, {1, 2});
  spoilt[spoilt.size() - 4] ^= 1;
  const Bytes stream = Join({spoilt, Frame(MID_ACK)});
  ring.Put(stream.data(), stream.size());
  EXPECT_EQ(rx.ReceiveGoodFrame(ring, 500), MID_ACK) << "the first good frame decides, whatever its identifier";
  EXPECT_EQ(rx.ReceiveGoodFrame(ring, 50), kFrameTimeout);
}

}  // namespace
}  // namespace roamsync
