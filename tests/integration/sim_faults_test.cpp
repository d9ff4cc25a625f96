// Each fault of the simulated receiver doing what it says, seen through the real link.
#include <gtest/gtest.h>

#include <filesystem>

#include "link/clock.h"
#include "link/command_set.h"
#include "link/frame.h"
#include "link/transactions.h"
#include "support/sim_process.h"

namespace roamsync {
namespace {

using testing::SimProcess;
using testing::TempFolder;

class SimFaults : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> args) {
    // The previous simulator must be gone before the next one takes the same port name.
    if (link_) link_->Close();
    link_.reset();
    sim_.reset();
    args.insert(args.begin(), {"--seed", "1"});
    sim_ = std::make_unique<SimProcess>(ports_.path(), 7, args);
    ASSERT_TRUE(sim_->ok());
    link_ = SerialLink::Open(sim_->port_link(), kReceiverPortDefinition);
    ASSERT_NE(link_, nullptr);
  }
  void TearDown() override {
    if (link_) link_->Close();
  }
  // The result of one first-frame query of the device information.
  int QueryInfoResult() {
    SendCommand(*link_, MID_QUERY_INFO);
    return rx_.ReceiveFrame(*link_, 1000);
  }
  bool Sync() {
    SendCommand(*link_, MID_SYNC);
    return rx_.WaitForReply(*link_, MID_ACK, 500) == kReplyReceived;
  }

  TempFolder ports_;
  std::unique_ptr<SimProcess> sim_;
  std::unique_ptr<SerialLink> link_;
  FrameReceiver rx_;
};

TEST_F(SimFaults, CorruptedRepliesAreRejectedAndTheNextOneIsFine) {
  struct Case {
    const char* rule;
    int first_result;
  } cases[] = {
      {"bad-checksum:MID_QUERY_INFO:1", kFrameBadChecksum},
      {"bad-end:0x20:1", kFrameBadEnd},
      {"drop:MID_QUERY_INFO:1", kFrameTimeout},
  };
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Start({"--fault", c.rule}));
    EXPECT_EQ(QueryInfoResult(), c.first_result) << c.rule;
    EXPECT_EQ(QueryInfoResult(), MID_DATA) << c.rule << ": only the first reply is touched";
  }
}

TEST_F(SimFaults, DropEveryAndDropShare) {
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "drop:MID_SYNC:*", "--fault", "drop-share:0"}));
  EXPECT_FALSE(Sync());
  EXPECT_FALSE(Sync());
  EXPECT_EQ(QueryInfoResult(), MID_DATA) << "other identifiers are answered";
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "drop-share:1"}));
  EXPECT_EQ(QueryInfoResult(), kFrameTimeout);
}

TEST_F(SimFaults, IgnoredRequestsAreNeitherDoneNorAnswered) {
  // Requests of an identifier counted as they come in; the lost ones change nothing.
  struct Case {
    const char* rule;
    std::vector<bool> answered;  // per waypoint add, in order
  } cases[] = {
      {"ignore:MID_ADD_WAYPOINTS:2", {true, false, true}},
      {"ignore:MID_ADD_WAYPOINTS:2-3", {true, false, false, true}},
      {"ignore:MID_ADD_WAYPOINTS:*", {false, false}},
  };
  std::vector<std::uint8_t> record(32, 0);
  StoreU16(record.data(), 0x4000);
  record[30] = 0x5A;
  record[31] = 0x7E;
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Start({"--waypoints", "5", "--fault", c.rule}));
    std::uint16_t expected_number = 5;
    for (std::size_t i = 0; i < c.answered.size(); ++i) {
      SendFrame(*link_, MID_ADD_WAYPOINTS, record);
      const int reply = rx_.ReceiveFrame(*link_, c.answered[i] ? 1000 : 300);
      ASSERT_EQ(reply, c.answered[i] ? MID_DATA : kFrameTimeout) << c.rule << " add " << i + 1;
      if (c.answered[i]) {
        EXPECT_EQ(LoadU16(rx_.ReplyPayload().data()), expected_number++) << "nothing stored by a lost add";
      }
    }
    ASSERT_EQ(QueryInfoResult(), MID_DATA);
    EXPECT_EQ(LoadU16(rx_.ReplyPayload().data()), expected_number) << c.rule;
  }
}

TEST_F(SimFaults, DelayHoldsRepliesBack) {
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "delay:MID_SYNC:1:700"}));
  const unsigned start = ClockMs();
  EXPECT_FALSE(Sync()) << "the reply comes after the 500 ms wait";
  EXPECT_EQ(rx_.WaitForReply(*link_, MID_ACK, 1000), kReplyReceived);
  EXPECT_GE(ClockMs() - start, 700u);
  EXPECT_TRUE(Sync()) << "the second reply is on time";
}

TEST_F(SimFaults, NoiseBetweenFramesIsSkipped) {
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "noise:50"}));
  SendCommand(*link_, MID_SYNC);
  // Read raw: the noise bytes come first, then the acknowledgement.
  std::vector<int> raw;
  const unsigned start = ClockMs();
  while (raw.size() < 59 && ClockMs() - start < 2000) {
    const int b = link_->GetByte();
    if (b < 0) {
      link_->WaitForBytes(20);
    } else {
      raw.push_back(b);
    }
  }
  ASSERT_EQ(raw.size(), 59u);
  EXPECT_EQ(std::count(raw.begin(), raw.begin() + 50, 0xA0), 0);
  EXPECT_EQ(std::vector<int>(raw.begin() + 50, raw.end()),
            (std::vector<int>{0xA0, 0xA2, 0x01, 0x00, 0x0C, 0x0C, 0x00, 0xB0, 0xB3}));
  EXPECT_TRUE(Sync()) << "the frame receiver finds the reply behind the noise";
}

TEST_F(SimFaults, FalseFrameStartIsGotOverByTheNextAttempt) {
  // The first acknowledgement comes behind a false frame start announcing 0x7FF0 bytes: the
  // receiver takes the acknowledgement for frame data and the attempt times out. The line is
  // then left to go quiet and the receiver starts hunting afresh, so the second attempt is
  // answered; kept across the time-out, the false frame would swallow that one too.
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "noise-a0:MID_SYNC:1:40"}));
  EXPECT_TRUE(CommandWithAck(*link_, rx_, *FindCommand(MID_SYNC)));

  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "noise-a0:MID_SYNC:1:40"}));
  SendCommand(*link_, MID_SYNC);
  std::vector<int> raw;
  const unsigned start = ClockMs();
  while (raw.size() < 49 && ClockMs() - start < 2000) {
    const int b = link_->GetByte();
    if (b < 0) {
      link_->WaitForBytes(20);
    } else {
      raw.push_back(b);
    }
  }
  ASSERT_EQ(raw.size(), 49u);
  EXPECT_EQ(std::vector<int>(raw.begin(), raw.begin() + 4), (std::vector<int>{0xA0, 0xA2, 0xF0, 0x7F}));
  EXPECT_EQ(std::vector<int>(raw.begin() + 40, raw.end()),
            (std::vector<int>{0xA0, 0xA2, 0x01, 0x00, 0x0C, 0x0C, 0x00, 0xB0, 0xB3}));
}

TEST_F(SimFaults, ModelProbeAndUpdateMode) {
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "no-model-probe"}));
  EXPECT_TRUE(Sync());
  EXPECT_FALSE(CommandWithAck(*link_, rx_, *FindCommand(MID_MODEL_PROBE)));
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "update-mode"}));
  EXPECT_FALSE(Sync());
  EXPECT_EQ(QueryInfoResult(), kFrameTimeout);
  EXPECT_TRUE(CommandWithAck(*link_, rx_, *FindCommand(MID_UPDATE_PROBE)));
}

TEST_F(SimFaults, UnplugAfterBytesRemovesThePort) {
  ASSERT_NO_FATAL_FAILURE(Start({"--fault", "unplug-after:20"}));
  EXPECT_TRUE(Sync()) << "9 bytes";
  EXPECT_EQ(QueryInfoResult(), kFrameLinkLost) << "the device information is cut off at byte 20, then the port goes";
  EXPECT_EQ(sim_->NextLine(), "event unplugged");
  EXPECT_EQ(sim_->WaitExit(5000), 0);
  EXPECT_FALSE(std::filesystem::exists(sim_->port_link()));
  EXPECT_FALSE(Sync()) << "nothing answers any more";
}

TEST_F(SimFaults, BaudPacingKeepsToTheWireSpeed) {
  ASSERT_NO_FATAL_FAILURE(Start({"--baud-pacing"}));
  BlockReadPlan plan;
  plan.command = FindCommand(MID_READ_MEMORY);
  plan.address = 0x40120000;
  plan.length = 2 * kReadMemoryStep;
  const unsigned start = ClockMs();
  const auto done = AcknowledgedBlockRead(
      *link_, rx_, plan, [](std::uint32_t, std::uint32_t n, auto reply) { return reply.size() == n; }, {});
  const unsigned elapsed = ClockMs() - start;
  EXPECT_EQ(done.done, plan.length);
  // Two replies of 16 384 data and 9 frame bytes. The simulator writes 32-byte chunks on an
  // absolute schedule, each at the start of its slot, so a reply is allowed one chunk ahead of
  // the wire: the two take at least (2 x 16 393 - 2 x 32) / 11 520 s, 2.84 s.
  const std::uint32_t reply_bytes = 2 * (kReadMemoryStep + 9);
  EXPECT_GE(elapsed, (reply_bytes - 2 * 32) * 1000 / 11520);
}

TEST(FaultRules, MalformedRulesAreRefusedByTheSimulator) {
  TempFolder ports;
  for (const char* rule : {"drop:MID_SYNC", "drop:MID_NOPE:1", "drop:0x14:0", "drop-share:1.5", "noise:x", "noise-a0:3",
                           "noise:MID_SYNC:1", "ignore:MID_SYNC", "ignore:MID_SYNC:3-2", "ignore:MID_SYNC:0", "melt"}) {
    SimProcess sim(ports.path(), 8, {"--fault", rule});
    EXPECT_FALSE(sim.ok()) << rule;
    EXPECT_EQ(sim.WaitExit(5000), 2) << rule;
  }
}

}  // namespace
}  // namespace roamsync
