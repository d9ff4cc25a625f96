/*
 * Runs the link layer's transaction helpers over a pseudo-terminal against a scripted peer that
 * answers each frame it receives through a callback. Each test opens a SerialLink on the pty's
 * slave side, runs AcknowledgedBlockRead, Query or CommandWithAck, and closes the link. It then
 * compares the frames the peer recorded with the expected request sequence. MemoryReader fakes a
 * memory whose bytes depend only on their address, so a reassembled image can be checked byte by
 * byte, and Requests reduces recorded frames to id, address and length so they can be compared.
 */
#include <gtest/gtest.h>

#include "link/clock.h"
#include "link/command_set.h"
#include "link/frame.h"
#include "link/transactions.h"
#include "support/pty_fixture.h"
#include "support/scripted_peer.h"

namespace roamsync {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::ReceivedFrame;
using testing::ScriptedPeer;

// Folds higher address bits into the byte, so a block copied to the wrong offset shows up: for
// address 0x200, 0x200 ^ (0x200 >> 9) = 0x201, truncated to 0x01, while address 0x000 gives 0x00.
std::uint8_t MemoryByte(std::uint32_t address) { return static_cast<std::uint8_t>(address ^ (address >> 9)); }

// Answers memory reads with the bytes of a made-up memory; drops the replies listed.
ScriptedPeer::Answer MemoryReader(std::vector<int> dropped_reads) {
  // The counter lives in the mutable lambda, so it persists across frames. It counts every read
  // request, including the dropped ones, so dropped index 0 means the very first read gets no
  // reply.
  return [dropped_reads, reads = 0](SerialLink& out, const ReceivedFrame& frame, int) mutable {
    if (frame.id != MID_READ_MEMORY) return;
    const int this_read = reads++;
    if (std::find(dropped_reads.begin(), dropped_reads.end(), this_read) != dropped_reads.end()) return;
    // A read request's payload holds a 32-bit address and then a 16-bit length at offset 4; the
    // reply is a single data frame of exactly that length.
    const std::uint32_t address = LoadU32(frame.data.data());
    const std::uint16_t length = LoadU16(frame.data.data() + 4);
    Bytes block(length);
    for (std::uint32_t i = 0; i < length; ++i) block[i] = MemoryByte(address + i);
    SendFrame(out, MID_DATA, block);
  };
}

// One request as the peer saw it; frames without an address payload keep 0 for address and length,
// so they compare by id alone.
struct Request {
  std::uint8_t id;
  std::uint32_t address = 0;
  std::uint16_t length = 0;
  bool operator==(const Request&) const = default;
};

std::vector<Request> Requests(const std::vector<ReceivedFrame>& frames) {
  std::vector<Request> out;
  for (const auto& f : frames) {
    // Only 7-byte payloads are decoded as address and length; acknowledgements and other short
    // frames are reduced to their id.
    if (f.data.size() == 7) {
      out.push_back({f.id, LoadU32(f.data.data()), LoadU16(f.data.data() + 4)});
    } else {
      out.push_back({f.id});
    }
  }
  return out;
}

// The fixture supplies pty_, whose master side is given to the scripted peer and whose slave path
// is opened as the link.
class TransactionsPty : public testing::PtyTest {};

// The expected frames show 0x9000 bytes read in steps of 0x4000, 0x4000 and 0x1000, each followed
// by an acknowledgement, with progress reported as a running total after each step.
TEST_F(TransactionsPty, BlockReadGoesOutInStepsEachAcknowledged) {
  ScriptedPeer peer(pty_.master_fd, MemoryReader({}));
  auto link = SerialLink::Open(pty_.slave_path, kReceiverPortDefinition);
  ASSERT_NE(link, nullptr);
  FrameReceiver rx;
  Bytes image(0x9000);
  std::vector<std::uint32_t> progress;
  BlockReadPlan plan;
  plan.command = FindCommand(MID_READ_MEMORY);
  plan.address = 0x400E0000;
  plan.length = 0x9000;
  const std::uint32_t done = AcknowledgedBlockRead(
      *link, rx, plan,
      [&](std::uint32_t offset, std::uint32_t length, std::span<const std::uint8_t> reply) {
        // A short reply is rejected and a full one is copied to its offset in the image; the
        // return value tells the read whether the step was accepted.
        if (reply.size() < length) return false;
        std::copy_n(reply.begin(), length, image.begin() + offset);
        return true;
      },
      [&](std::uint32_t bytes) { progress.push_back(bytes); }).done;
  link->Close();

  EXPECT_EQ(done, 0x9000u);
  EXPECT_EQ(progress, (std::vector<std::uint32_t>{0x4000, 0x8000, 0x9000}));
  const std::vector<Request> expected = {{MID_READ_MEMORY, 0x400E0000, 0x4000}, {MID_ACK},
                                         {MID_READ_MEMORY, 0x400E4000, 0x4000}, {MID_ACK},
                                         {MID_READ_MEMORY, 0x400E8000, 0x1000}, {MID_ACK}};
  EXPECT_EQ(Requests(peer.Frames()), expected);
  for (std::uint32_t i = 0; i < image.size(); ++i) ASSERT_EQ(image[i], MemoryByte(0x400E0000 + i)) << i;
}

// The first read's reply is dropped, so it is answered with a NAK and retried at the same address
// with the fallback step; the expected frames show that step as 512, which splits 1024 bytes into
// two acknowledged halves.
TEST_F(TransactionsPty, MissingReplyIsAnsweredWithNakAndTheStepShrinks) {
  ScriptedPeer peer(pty_.master_fd, MemoryReader({0}));
  auto link = SerialLink::Open(pty_.slave_path, kReceiverPortDefinition);
  ASSERT_NE(link, nullptr);
  FrameReceiver rx;
  BlockReadPlan plan;
  plan.command = FindCommand(MID_READ_MEMORY);
  plan.address = 0x40120000;
  plan.length = 1024;
  plan.step_after_failure = kTrackFallbackStep;
  plan.failure_budget = kTrackReadFailures;
  const std::uint32_t done = AcknowledgedBlockRead(
      *link, rx, plan, [](std::uint32_t, std::uint32_t length, auto reply) { return reply.size() >= length; }, {}).done;
  link->Close();

  EXPECT_EQ(done, 1024u);
  const std::vector<Request> expected = {{MID_READ_MEMORY, 0x40120000, 1024}, {MID_NAK},
                                         {MID_READ_MEMORY, 0x40120000, 512},  {MID_ACK},
                                         {MID_READ_MEMORY, 0x40120200, 512},  {MID_ACK}};
  EXPECT_EQ(Requests(peer.Frames()), expected);
}

// The information query fails because its first frame is the stray acknowledgement. The version
// query waits past that acknowledgement and accepts the data frame that follows it.
TEST_F(TransactionsPty, QueryRulesTellAStrayFrameApart) {
  // The peer answers every command with a stray acknowledgement and then the data.
  ScriptedPeer peer(pty_.master_fd, [](SerialLink& out, const ReceivedFrame& frame, int) {
    if (frame.id == MID_ACK) return;
    SendCommand(out, MID_ACK);
    const Bytes text = {'V', '1', '.', '3', '0'};
    SendFrame(out, MID_DATA, text);
  });
  auto link = SerialLink::Open(pty_.slave_path, kReceiverPortDefinition);
  ASSERT_NE(link, nullptr);
  FrameReceiver rx;
  EXPECT_FALSE(Query(*link, rx, *FindCommand(MID_QUERY_INFO))) << "first frame must be the data";
  // The pause and Clear discard the data frame left over from the failed query, so the second
  // query sees only its own answers.
  DelayMs(100);
  link->Clear();
  EXPECT_TRUE(Query(*link, rx, *FindCommand(MID_QUERY_VERSION))) << "a waiting query skips the stray frame";
  EXPECT_EQ(rx.ReplyLength(), 6);
  link->Close();
}

// index is the peer's count of received frames, so only the second sync (index 1) is acknowledged.
// The expected frames show two sync attempts and a single probe attempt.
TEST_F(TransactionsPty, CommandWithAckRetriesUpToItsAttempts) {
  // Silent for the first sync, acknowledges the second.
  ScriptedPeer peer(pty_.master_fd, [](SerialLink& out, const ReceivedFrame& frame, int index) {
    if (frame.id == MID_SYNC && index == 1) SendCommand(out, MID_ACK);
  });
  auto link = SerialLink::Open(pty_.slave_path, kReceiverPortDefinition);
  ASSERT_NE(link, nullptr);
  FrameReceiver rx;
  EXPECT_TRUE(CommandWithAck(*link, rx, *FindCommand(MID_SYNC)));
  EXPECT_FALSE(CommandWithAck(*link, rx, *FindCommand(MID_UPDATE_PROBE))) << "one attempt, never answered";
  link->Close();
  // The peer records only what it received, so its own acknowledgements do not appear here.
  EXPECT_EQ(Requests(peer.Frames()),
            (std::vector<Request>{{MID_SYNC}, {MID_SYNC}, {MID_UPDATE_PROBE}}));
}

}  // namespace
}  // namespace roamsync
