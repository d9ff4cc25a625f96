// The simulated receiver driven through the real SerialLink and frame layer over its pty.
#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>

#include "link/clock.h"
#include "link/command_set.h"
#include "link/frame.h"
#include "link/transactions.h"
#include "support/sim_process.h"

namespace roamsync {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::SimProcess;
using testing::TempFolder;

// Flash address that several tests erase, write and read back as a free image area.
constexpr std::uint32_t kImageArea = 0x41000000;

// Fields of the 32-byte device information reply in the order QueryInfo decodes them. The offsets
// are 0, 2, 3, 4, 8, 12 and 14, then the user name from 16 and the log count at 30.
struct Info {
  std::uint16_t waypoints;
  std::uint8_t routes;
  std::uint8_t track_flag;
  std::uint32_t track_address;
  std::uint32_t serial;
  std::uint16_t track_points;
  std::uint16_t format_version;
  std::string user;
  std::uint16_t log_records;
};

// The i-th 32-byte record of a block.
Bytes Record(const Bytes& block, std::size_t i) {
  // Has no bounds check: the caller must make sure that (i + 1) * 32 does not exceed the block
  // size.
  const auto first = block.begin() + static_cast<std::ptrdiff_t>(i * 32);
  return {first, first + 32};
}

// One application-side connection to a running simulator.
class Connection {
 public:
  // The link stays null if the open fails, so every test asserts it before use.
  explicit Connection(const SimProcess& sim) : link(SerialLink::Open(sim.port_link(), kReceiverPortDefinition)) {}
  // Closes only a link that was opened.
  ~Connection() {
    if (link) link->Close();
  }

  // The reply payload stays in rx until the next exchange; Reply copies it out.
  bool Ask(std::uint8_t id) { return static_cast<bool>(Query(*link, rx, *FindCommand(id))); }
  // Returns a copy, so the bytes survive later exchanges that overwrite the receiver's payload.
  Bytes Reply() const { return {rx.ReplyPayload().begin(), rx.ReplyPayload().end()}; }
  // The identifiers of every frame that arrives within the time.
  std::vector<int> FramesWithin(unsigned ms) {
    std::vector<int> ids;
    const unsigned start = ClockMs();
    while (ClockMs() - start < ms) {
      const int id = rx.ReceiveFrame(*link, 50);
      if (id != kFrameTimeout) ids.push_back(id);
    }
    return ids;
  }
  Info QueryInfo() {
    EXPECT_TRUE(Ask(MID_QUERY_INFO));
    const Bytes d = Reply();
    EXPECT_EQ(d.size(), 32u);
    // After a size failure the test gets an all-zero Info instead of reading past the reply.
    if (d.size() != 32) return {};
    // The user name is taken from offset 16 up to its first zero byte.
    return {LoadU16(&d[0]),  d[2], d[3], LoadU32(&d[4]), LoadU32(&d[8]), LoadU16(&d[12]), LoadU16(&d[14]),
            std::string(reinterpret_cast<const char*>(&d[16])), LoadU16(&d[30])};
  }
  // The image is allocated at full length. The callback copies each chunk at its offset and
  // refuses one whose size differs from the one requested. The result is cut to done.done, so a
  // failed read returns only the bytes counted as done.
  Bytes ReadMemory(std::uint32_t address, std::uint32_t length) {
    Bytes image(length);
    BlockReadPlan plan;
    plan.command = FindCommand(MID_READ_MEMORY);
    plan.address = address;
    plan.length = length;
    const auto done = AcknowledgedBlockRead(
        *link, rx, plan,
        [&](std::uint32_t offset, std::uint32_t n, std::span<const std::uint8_t> reply) {
          if (reply.size() != n) return false;
          std::copy(reply.begin(), reply.end(), image.begin() + offset);
          return true;
        },
        {});
    image.resize(done.done);
    return image;
  }
  // count slots of the waypoint table from the first, in the blocks of sixteen the receiver sends.
  Bytes ReadWaypoints(std::uint32_t first, std::uint32_t count) {
    Bytes table;
    for (std::uint32_t next = first; next < first + count; next += kWaypointsPerRead) {
      // Counts per request come out as the remainder capped at kWaypointsPerRead. For example,
      // first 0 and count 42 with a step of sixteen give 16, 16 and 10.
      const auto n = static_cast<std::uint16_t>(std::min(kWaypointsPerRead, first + count - next));
      // The slot number goes in as the request value, n as the count, and 1 as the flag.
      const bool answered = static_cast<bool>(QueryRequest(*link, rx, *FindCommand(MID_READ_WAYPOINTS), next, n, 1));
      // Stops at the first unanswered or wrongly sized block, leaving the table short so the
      // callers' size checks fail.
      if (!answered || rx.ReplyPayload().size() != n * 32u) {
        ADD_FAILURE() << "waypoints " << next << ".." << next + n - 1 << " are not answered";
        break;
      }
      table.insert(table.end(), rx.ReplyPayload().begin(), rx.ReplyPayload().end());
    }
    return table;
  }
  // Sends waypoint records with either upload command and waits for its last reply.
  bool UploadWaypoints(std::uint8_t command, const Bytes& records) {
    // Discards bytes already received, so a leftover frame cannot be taken for this upload's
    // reply.
    link->Clear();
    // An add is one frame answered by one MID_DATA.
    if (command == MID_ADD_WAYPOINTS) {
      SendFrame(*link, MID_ADD_WAYPOINTS, records);
      return rx.ReceiveFrame(*link, 4000) == MID_DATA;
    }
    const auto length = static_cast<std::uint16_t>(records.size());
    // An upload is a two-frame write that must be answered by MID_ACK within 3 s and then MID_DATA
    // within 2.1 s.
    SendTwoFrameWrite(*link, NoWaiting(), *FindCommand(MID_UPLOAD_WAYPOINTS), 0, length, records);
    return rx.ReceiveFrame(*link, 3000) == MID_ACK && rx.ReceiveFrame(*link, 2100) == MID_DATA;
  }
  bool DeleteAllWaypoints() {
    // The same four-byte record is used to delete all routes and all waypoints elsewhere in these
    // tests; only an acknowledgement comes back.
    SendFrame(*link, MID_DELETE_WAYPOINTS, Bytes{0x00, 0x00, 0xF0, 0x00});
    return rx.ReceiveFrame(*link, 4000) == MID_ACK;
  }
  bool Write(std::uint32_t address, const Bytes& block) {
    link->Clear();
    // Sent without waiting between the two frames. Only a MID_DONE within 2 s counts as success.
    SendTwoFrameWrite(*link, NoWaiting(), *FindCommand(MID_WRITE_MEMORY), address, static_cast<std::uint16_t>(block.size()), block);
    return rx.WaitForReply(*link, MID_DONE, 2000) == kReplyReceived;
  }

  std::unique_ptr<SerialLink> link;
  FrameReceiver rx;
};

class SimProtocol : public ::testing::Test {
 protected:
  // The process is returned even when its ready line did not come, so a test can still inspect or
  // wait for it.
  std::unique_ptr<SimProcess> Start(std::vector<std::string> args) {
    auto sim = std::make_unique<SimProcess>(ports_.path(), 5, args);
    EXPECT_TRUE(sim->ok()) << "the simulator printed its ready line";
    return sim;
  }
  TempFolder ports_;
};

TEST_F(SimProtocol, IdentifiesAsEachModel) {
  struct Case {
    const char* model;
    bool answers_probe;
    std::uint32_t track_address;
  } cases[] = {{"px48", true, 0x40120000}, {"px16", false, 0x400E0000}};
  for (const auto& c : cases) {
    // The serial and user given here reappear in the device information below.
    auto sim = Start({"--model", c.model, "--seed", "1", "--serial", "4242", "--user", "ALICE"});
    Connection app(*sim);
    ASSERT_NE(app.link, nullptr);
    EXPECT_TRUE(CommandWithAck(*app.link, app.rx, *FindCommand(MID_SYNC))) << c.model;
    ASSERT_TRUE(app.Ask(MID_QUERY_VERSION)) << c.model;
    // The version reply is raw text with no terminator, compared byte for byte.
    EXPECT_EQ(app.Reply(), (Bytes{'V', '1', '.', '3', '0', '(', 'B', '1', '2', '3', '4', ')', ',', '2', 'A'}));
    EXPECT_EQ(static_cast<bool>(CommandWithAck(*app.link, app.rx, *FindCommand(MID_MODEL_PROBE))), c.answers_probe) << c.model;
    const Info info = app.QueryInfo();
    EXPECT_EQ(info.waypoints, 42) << "the used part of the table, deleted slots included";
    EXPECT_EQ(info.routes, 5);
    EXPECT_EQ(info.track_flag, 1);
    EXPECT_EQ(info.track_address, c.track_address) << c.model;
    EXPECT_EQ(info.serial, 4242u);
    EXPECT_EQ(info.track_points, 3000);
    EXPECT_EQ(info.format_version, 20);
    EXPECT_EQ(info.user, "ALICE");
    EXPECT_EQ(info.log_records, 240);
  }
}

TEST_F(SimProtocol, WaypointsComeInBlocksOfSixteen) {
  auto sim = Start({"--seed", "1"});
  Connection app(*sim);
  ASSERT_NE(app.link, nullptr);
  Bytes table;
  // Reads the 42 seeded slots as blocks of 16, 16 and 10 starting at slots 0, 16 and 32.
  for (std::uint32_t next = 0; next < 42; next += 16) {
    const std::uint16_t n = static_cast<std::uint16_t>(std::min(16u, 42 - next));
    ASSERT_TRUE(QueryRequest(*app.link, app.rx, *FindCommand(MID_READ_WAYPOINTS), next, n, 1));
    ASSERT_EQ(app.Reply().size(), n * 32u);
    const Bytes block = app.Reply();
    table.insert(table.end(), block.begin(), block.end());
  }
  bool north = false, south = false, east = false, west = false, below_sea = false;
  int deleted = 0;
  for (std::uint32_t i = 0; i < 42; ++i) {
    const std::uint8_t* r = &table[i * 32];
    EXPECT_EQ(LoadU16(r), 0x4000);
    EXPECT_EQ(LoadU16(r + 2), i) << "the waypoint number is its slot";
    EXPECT_EQ(r[30], 0x5A);
    // A last byte other than 0x7E marks a deleted slot, which has no position to check.
    if (r[31] != 0x7E) {
      ++deleted;
      continue;
    }
    // The casts to signed make southern latitudes and western longitudes negative.
    const auto lat = static_cast<std::int32_t>(LoadU32(r + 12));
    const auto lon = static_cast<std::int32_t>(LoadU32(r + 16));
    north |= lat > 0, south |= lat < 0, east |= lon > 0, west |= lon < 0;
    // 0xFFF6 read as a signed 16-bit value is -10.
    below_sea |= LoadU16(r + 20) == 0xFFF6;
    EXPECT_NE(r[4], 0) << "every waypoint has a name";
  }
  // Seed 1 leaves exactly two deleted slots among the 42.
  EXPECT_EQ(deleted, 2);
  EXPECT_TRUE(north && south && east && west) << "positions on both hemispheres";
  EXPECT_TRUE(below_sea) << "an altitude of -10 ft";
}

TEST_F(SimProtocol, RouteRecordsWalkToWaypointsInUse) {
  auto sim = Start({"--seed", "1"});
  Connection app(*sim);
  ASSERT_NE(app.link, nullptr);
  // Route 1 is asked for with the route number as the value, a count of 0 and flag 1.
  ASSERT_TRUE(QueryRequest(*app.link, app.rx, *FindCommand(MID_READ_ROUTE), 1, 0, 1));
  const Bytes route = app.Reply();
  ASSERT_EQ(route.size(), 3 * 32u) << "header and two point lists for 20 points";
  EXPECT_EQ(LoadU16(&route[0]), 0x2000);
  EXPECT_EQ(route[30], 0x7B);
  EXPECT_EQ(route[32 + 30], 0x7C);
  EXPECT_EQ(route[64 + 30], 0x7D);
  int points = 0;
  for (int list = 1; list <= 2; ++list) {
    // Each point list holds 14 two-byte entries from byte 2; 0xFFFF marks an unused one. Two lists
    // give room for 28 entries, of which 20 are used.
    for (int e = 0; e < 14; ++e) {
      const std::uint16_t entry = LoadU16(&route[list * 32 + 2 + 2 * e]);
      if (entry == 0xFFFF) continue;
      ++points;
      // The test takes slot 7 to be one of the deleted waypoints of seed 1.
      EXPECT_NE(entry, 7) << "no route uses a deleted waypoint";
      EXPECT_LT(entry, 42);
    }
  }
  EXPECT_EQ(points, 20);

  // Route 3 is the header alone, marked 0x5A at byte 30 where a route with points has 0x7B.
  ASSERT_TRUE(QueryRequest(*app.link, app.rx, *FindCommand(MID_READ_ROUTE), 3, 0, 1));
  EXPECT_EQ(app.Reply().size(), 32u) << "a route without points is its header alone";
  EXPECT_EQ(app.Reply()[30], 0x5A);
  // Route numbers 0 to 4 exist with the default five routes, so 5 goes unanswered.
  EXPECT_FALSE(QueryRequest(*app.link, app.rx, *FindCommand(MID_READ_ROUTE), 5, 0, 1)) << "only five routes";
}

TEST_F(SimProtocol, MemoryBehavesLikeFlash) {
  auto sim = Start({"--empty"});
  Connection app(*sim);
  ASSERT_NE(app.link, nullptr);
  // A pattern of kWriteMemoryStep bytes, i * 13 + 7 cut to a byte, so neighbouring bytes differ.
  Bytes pattern(kWriteMemoryStep);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 13 + 7);

  ASSERT_TRUE(app.Write(kImageArea, pattern));
  EXPECT_EQ(app.ReadMemory(kImageArea, kWriteMemoryStep), pattern);

  app.link->Clear();
  // The checksum reply's first four bytes must equal the plain unsigned sum of the written bytes.
  SendBuiltRequest(*app.link, MID_CHECKSUM_MEMORY, kImageArea, kWriteMemoryStep, 0);
  ASSERT_EQ(app.rx.WaitForReply(*app.link, MID_DATA, 2000), kReplyReceived);
  EXPECT_EQ(LoadU32(app.rx.ReplyData()), std::accumulate(pattern.begin(), pattern.end(), 0u));

  // Writing again without an erase can only clear bits.
  const Bytes mask(kWriteMemoryStep, 0x0F);
  ASSERT_TRUE(app.Write(kImageArea, mask));
  const Bytes anded = app.ReadMemory(kImageArea, kWriteMemoryStep);
  ASSERT_EQ(anded.size(), pattern.size());
  // A second write over unerased data reads back as the bitwise AND of old and new bytes.
  for (std::size_t i = 0; i < pattern.size(); ++i) ASSERT_EQ(anded[i], pattern[i] & 0x0F) << i;

  // The erase address lies 0x10 inside the area, yet the read from its start shows erased 0xFF
  // bytes for the first 0x1000 bytes.
  ASSERT_TRUE(EraseUnit(*app.link, app.rx, kImageArea + 0x10)) << "erases the unit holding the address";
  EXPECT_EQ(app.ReadMemory(kImageArea, 0x1000), Bytes(0x1000, 0xFF));

  // An address outside the simulated memory gets no reply at all, so the wait ends by time-out.
  SendBuiltRequest(*app.link, MID_READ_MEMORY, 0x30000000, 16, 0);
  EXPECT_EQ(app.rx.WaitForReply(*app.link, MID_DATA, 500), kReplyTimedOut) << "unmapped memory is not answered";
}

TEST_F(SimProtocol, TheWindowAndTheTrackAreaAreOneStretchOfFlash) {
  struct Case {
    const char* model;
    std::uint32_t track_area;
  } cases[] = {{"px48", 0x40120000}, {"px16", 0x400E0000}};
  for (const auto& c : cases) {
    auto sim = Start({"--model", c.model, "--seed", "1"});
    Connection app(*sim);
    ASSERT_NE(app.link, nullptr);
    // 16 bytes before the boundary and 32 after it: the end of the window, the first track record.
    const Bytes across = app.ReadMemory(c.track_area - 16, 48);
    ASSERT_EQ(across.size(), 48u) << c.model << ": a read across the boundary is answered";
    // Index 47 is byte 31 of the first track record, which carries the 0x7E mark.
    EXPECT_EQ(across[16 + 31], 0x7E) << c.model << ": the track's first record follows the window";
    // Each half of the read across the boundary must match a separate read of that side alone.
    EXPECT_EQ(Bytes(across.begin() + 16, across.end()), app.ReadMemory(c.track_area, 32)) << c.model;
    EXPECT_EQ(Bytes(across.begin(), across.begin() + 16), app.ReadMemory(c.track_area - 16, 16)) << c.model;
    // An 8-byte write starting 4 bytes before the boundary must reach both sides.
    ASSERT_TRUE(app.Write(c.track_area - 4, Bytes(8, 0x00))) << c.model << ": a write across it too";
    EXPECT_EQ(app.ReadMemory(c.track_area - 4, 8), Bytes(8, 0x00));
  }
}

TEST_F(SimProtocol, EraseAndWriteFaults) {
  // fail-erase:2 and fail-write:2 make the second erase and the second write go unanswered.
  // corrupt-after-write spoils one byte at kImage + 0x10.
  auto sim = Start({"--empty", "--fault", "fail-erase:2", "--fault", "fail-write:2", "--fault",
                    "corrupt-after-write:0x41000010"});
  Connection app(*sim);
  ASSERT_NE(app.link, nullptr);
  constexpr std::uint32_t kImage = 0x41000000;
  EXPECT_TRUE(EraseUnit(*app.link, app.rx, kImage));
  EXPECT_FALSE(EraseUnit(*app.link, app.rx, kImage)) << "the second erase is not answered";
  EXPECT_TRUE(EraseUnit(*app.link, app.rx, kImage));
  const Bytes zeros(32, 0x00);
  EXPECT_TRUE(app.Write(kImage + 0x100, zeros));
  // The count runs across Write calls: this is the second one of the run.
  EXPECT_FALSE(app.Write(kImage + 0x200, zeros)) << "the second write step is not answered";
  EXPECT_TRUE(app.Write(kImage + 0x300, zeros));
  const Bytes image = Bytes(32, 0x00);
  ASSERT_TRUE(app.Write(kImage, image)) << "a write over the spoilt byte is answered as done";
  Bytes expected = image;
  // The spoilt byte is 0x10 into the image, and its lowest bit comes back flipped.
  expected[0x10] ^= 0x01;
  EXPECT_EQ(app.ReadMemory(kImage, 32), expected) << "yet the flash holds a flipped bit";
}

TEST_F(SimProtocol, TrackWrittenByMemoryIsCountedAfterwards) {
  auto sim = Start({"--empty"});
  Connection app(*sim);
  ASSERT_NE(app.link, nullptr);
  // Started empty, the receiver counts no track points.
  EXPECT_EQ(app.QueryInfo().track_points, 0);
  Bytes records(3 * 32, 0);
  for (int i = 0; i < 3; ++i) {
    StoreU16(&records[i * 32], 0x4000);
    records[i * 32 + 30] = 0x5A;
    records[i * 32 + 31] = 0x7E;
  }
  // The track area must be erased before the write, since a write can only clear bits.
  ASSERT_TRUE(EraseUnit(*app.link, app.rx, 0x40120000));
  ASSERT_TRUE(app.Write(0x40120000, records));
  // The track count comes from the records now in memory, and the track flag turns to 1.
  const Info info = app.QueryInfo();
  EXPECT_EQ(info.track_points, 3);
  EXPECT_EQ(info.track_flag, 1);
}

TEST_F(SimProtocol, AnswersTheNavigationCommands) {
  auto sim = Start({"--seed", "1"});
  Connection app(*sim);
  ASSERT_NE(app.link, nullptr);
  Bytes waypoint(32, 0);
  StoreU16(&waypoint[0], 0x4000);
  waypoint[4] = 'N';
  waypoint[30] = 0x5A;
  waypoint[31] = 0x7E;
  const Bytes delete_all = {0x00, 0x00, 0xF0, 0x00};

  SendFrame(*app.link, MID_ADD_WAYPOINTS, waypoint);
  // The seed holds slots 0 to 41, so the new waypoint gets number 42.
  ASSERT_EQ(app.rx.ReceiveFrame(*app.link, 4200), MID_DATA);
  EXPECT_EQ(LoadU16(app.rx.ReplyData()), 42) << "the new waypoint's number";

  Bytes text = {42, 0, 'H', 'I', 0};
  SendFrame(*app.link, MID_WAYPOINT_TEXT, text);
  EXPECT_EQ(app.rx.ReceiveFrame(*app.link, 4000), MID_ACK);

  Bytes block = waypoint;
  block.insert(block.end(), waypoint.begin(), waypoint.end());
  // Two copies of the waypoint, 64 bytes, in one two-frame upload: 42 + 1 + 2 makes 45.
  SendTwoFrameWrite(*app.link, NoWaiting(), *FindCommand(MID_UPLOAD_WAYPOINTS), 0, 64, block);
  EXPECT_EQ(app.rx.ReceiveFrame(*app.link, 3000), MID_ACK);
  EXPECT_EQ(app.rx.ReceiveFrame(*app.link, 2100), MID_DATA);
  EXPECT_EQ(app.QueryInfo().waypoints, 45);

  // Filled with 0xFF so that every unused point entry reads as 0xFFFF. The header goes in the
  // first record and one point list in the second.
  Bytes route(2 * 32, 0xFF);
  StoreU16(&route[0], 0x2000);
  route[4] = 'R', route[5] = 0, route[30] = 0x7B, route[31] = 0x7E;
  StoreU16(&route[32], 0x2010);
  // The list's first entry names waypoint 3.
  StoreU16(&route[34], 3);
  route[32 + 30] = 0x7D, route[32 + 31] = 0x7E;
  SendFrame(*app.link, MID_UPLOAD_ROUTE, route);
  EXPECT_EQ(app.rx.ReceiveFrame(*app.link, 5000), MID_ACK);
  ASSERT_EQ(app.rx.ReceiveFrame(*app.link, 4000), MID_DATA);
  // The seed fills route slots 0 to 4, so the first free slot is 5.
  EXPECT_EQ(app.rx.ReplyData()[0], 5) << "stored in the first free route slot";
  EXPECT_EQ(app.QueryInfo().routes, 6);

  SendFrame(*app.link, MID_DELETE_ROUTES, delete_all);
  EXPECT_EQ(app.rx.ReceiveFrame(*app.link, 1000), MID_ACK);
  SendFrame(*app.link, MID_DELETE_WAYPOINTS, delete_all);
  EXPECT_EQ(app.rx.ReceiveFrame(*app.link, 4000), MID_ACK);
  EXPECT_TRUE(CommandWithAck(*app.link, app.rx, *FindCommand(MID_DELETE_LOG)));
  const Info info = app.QueryInfo();
  EXPECT_EQ(info.waypoints, 0);
  EXPECT_EQ(info.routes, 0);
  EXPECT_EQ(info.log_records, 0);
  // Waypoints, routes and the log are cleared, while the seeded track of 3000 points stays.
  EXPECT_EQ(info.track_points, 3000) << "the track is deleted by erasing memory, not by these";

  ASSERT_TRUE(app.Ask(MID_READ_SPEEDS_1));
  // Only checks that the speed reply carries more than one byte.
  EXPECT_GT(app.rx.ReplyLength(), 1);
  EXPECT_TRUE(CommandWithAck(*app.link, app.rx, *FindCommand(MID_PREPARE_RESTORE)));
  app.link->Clear();
  // Even a request with arbitrary values is answered by MID_DONE.
  SendBuiltRequest(*app.link, MID_INTERNAL_BOOT, 0x01020304, 3, 0);
  EXPECT_EQ(app.rx.WaitForReply(*app.link, MID_DONE, 2000), kReplyReceived);
}

TEST_F(SimProtocol, IgnoresUnknownIdentifiersAndMalformedFrames) {
  // --log-requests makes the simulator print one line per request it handles.
  auto sim = Start({"--seed", "1", "--log-requests"});
  Connection app(*sim);
  ASSERT_NE(app.link, nullptr);
  SendCommand(*app.link, 0x99);
  // A three-byte read request is still logged, as the first line below shows, but gets no reply.
  SendFrame(*app.link, MID_READ_MEMORY, Bytes{1, 2, 3});  // a request record of three bytes
  // A hand-built frame whose checksum bytes do not fit its payload; it must be dropped silently.
  const Bytes bad_sum = {0xA0, 0xA2, 0x01, 0x00, 0xD6, 0xD7, 0x00, 0xB0, 0xB3};
  app.link->Write(bad_sum.data(), bad_sum.size());
  // Nothing at all arrives within 400 ms for the three frames above.
  EXPECT_TRUE(app.FramesWithin(400).empty());
  EXPECT_TRUE(CommandWithAck(*app.link, app.rx, *FindCommand(MID_SYNC)));
  // The unknown identifier and the bad-checksum frame leave no request line, so the read request
  // comes first and then the sync.
  EXPECT_EQ(sim->NextLine(), "request MID_READ_MEMORY");
  EXPECT_EQ(sim->NextLine(), "request MID_SYNC");
}

TEST_F(SimProtocol, StatePersistsAcrossRuns) {
  TempFolder state_folder;
  const std::string state = state_folder.path() + "/receiver.state";
  {
    auto sim = Start({"--seed", "1", "--state", state});
    Connection app(*sim);
    ASSERT_NE(app.link, nullptr);
    // Deletes every route, so the second run can show that this change was kept.
    SendFrame(*app.link, MID_DELETE_ROUTES, Bytes{0x00, 0x00, 0xF0, 0x00});
    ASSERT_EQ(app.rx.ReceiveFrame(*app.link, 1000), MID_ACK);
    // The link is closed before Stop, which removes the port as an unplug does.
    app.link->Close();
    EXPECT_EQ(sim->Stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(sim->port_link())) << "stopping is an unplug";
  }
  // A different seed, yet the state file decides the contents: no routes, the 42 waypoints and the
  // user ROAMER.
  auto sim = Start({"--state", state, "--seed", "9"});
  Connection app(*sim);
  ASSERT_NE(app.link, nullptr);
  const Info info = app.QueryInfo();
  EXPECT_EQ(info.routes, 0) << "the second run sees what the first left";
  EXPECT_EQ(info.waypoints, 42);
  EXPECT_EQ(info.user, "ROAMER");
}

TEST_F(SimProtocol, RefusesAStateFileOfAnotherKind) {
  TempFolder folder;
  const std::string state = folder.path() + "/not-a-state";
  { std::FILE* f = std::fopen(state.c_str(), "w"); std::fputs("hello", f); std::fclose(f); }
  // Port number 6, away from the fixture's 5; the refused start ends with exit code 2.
  SimProcess sim(ports_.path(), 6, {"--state", state});
  EXPECT_FALSE(sim.ok());
  EXPECT_EQ(sim.WaitExit(5000), 2);
}

TEST_F(SimProtocol, FullSeedFillsEveryCapacity) {
  auto sim = Start({"--seed", "3", "--full"});
  Connection app(*sim);
  ASSERT_NE(app.link, nullptr);
  const Info info = app.QueryInfo();
  // --full fills every capacity: 1000 waypoints, 20 routes and 8192 track points.
  EXPECT_EQ(info.waypoints, 1000);
  EXPECT_EQ(info.routes, 20);
  EXPECT_EQ(info.track_points, 8192);
}

TEST_F(SimProtocol, StagingOptionsShapeTheReceiver) {
  constexpr std::uint32_t kPx48Track = 0x40120000;
  constexpr std::uint32_t kPx16Track = 0x400E0000;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::uint16_t waypoints;
    std::uint8_t routes;
    int deleted;                     // slots of the table with the in-use mark cleared
    std::uint32_t reported_address;  // the track address in the device information
    std::uint32_t track_area;        // where the memory commands find the track
  } cases[] = {
      {"the default seed", {"--seed", "1"}, 42, 5, 2, kPx48Track, kPx48Track},
      {"no routes", {"--seed", "1", "--routes", "0"}, 42, 0, 2, kPx48Track, kPx48Track},
      {"18 routes", {"--seed", "4", "--routes", "18"}, 42, 18, 2, kPx48Track, kPx48Track},
      {"every route slot", {"--seed", "1", "--routes", "20"}, 42, 20, 2, kPx48Track, kPx48Track},
      {"a full receiver with fewer routes", {"--seed", "3", "--full", "--routes", "6"}, 1000, 6, 0, kPx48Track,
       kPx48Track},
      {"no waypoints, routes without points", {"--seed", "1", "--waypoints", "0"}, 0, 5, 0, kPx48Track, kPx48Track},
      {"one waypoint for every route", {"--seed", "2", "--waypoints", "1", "--routes", "20"}, 1, 20, 0, kPx48Track,
       kPx48Track},
      {"a table without holes", {"--seed", "1", "--waypoints", "300"}, 300, 5, 0, kPx48Track, kPx48Track},
      {"every waypoint slot", {"--seed", "5", "--waypoints", "1000", "--routes", "1"}, 1000, 1, 0, kPx48Track,
       kPx48Track},
      {"a track address in hexadecimal", {"--seed", "1", "--fault", "track-address:0x40200000"}, 42, 5, 2, 0x40200000,
       kPx48Track},
      {"a track address in decimal on a PX16",
       {"--model", "px16", "--seed", "1", "--fault", "track-address:1073741824"}, 42, 5, 2, 0x40000000, kPx16Track},
  };
  for (const auto& c : cases) {
    // Names the case in every failure reported below.
    SCOPED_TRACE(c.what);
    auto sim = Start(c.args);
    Connection app(*sim);
    ASSERT_NE(app.link, nullptr);
    const Info info = app.QueryInfo();
    EXPECT_EQ(info.waypoints, c.waypoints);
    EXPECT_EQ(info.routes, c.routes);
    // The track-address fault changes only the address reported; the memory commands still find
    // the track in the model's area.
    EXPECT_EQ(info.track_address, c.reported_address);
    const Bytes first_point = app.ReadMemory(c.track_area, 32);
    ASSERT_EQ(first_point.size(), 32u) << "the track stays in the track area";
    EXPECT_EQ(first_point[31], 0x7E);

    const Bytes table = app.ReadWaypoints(0, c.waypoints);
    ASSERT_EQ(table.size(), c.waypoints * 32u);
    int deleted = 0;
    for (std::uint32_t i = 0; i < c.waypoints; ++i) {
      const std::uint8_t* r = &table[i * 32];
      EXPECT_EQ(LoadU16(r + 2), i);
      // A 0x00 last byte marks a deleted slot; every other slot must carry 0x7E.
      if (r[31] == 0x00) {
        ++deleted;
      } else {
        EXPECT_EQ(r[31], 0x7E) << "slot " << i;
      }
    }
    EXPECT_EQ(deleted, c.deleted);

    for (std::uint8_t n = 0; n < c.routes; ++n) {
      ASSERT_TRUE(QueryRequest(*app.link, app.rx, *FindCommand(MID_READ_ROUTE), n, 0, 1)) << "route " << int{n};
      const Bytes route = app.Reply();
      ASSERT_EQ(route.size() % 32, 0u);
      int points = 0;
      // Record 0 is the header, so point lists start at record 1; a header-only route has none.
      for (std::size_t list = 1; list < route.size() / 32; ++list) {
        for (int e = 0; e < 14; ++e) {
          const std::uint16_t entry = LoadU16(&route[list * 32 + 2 + 2 * e]);
          if (entry == 0xFFFF) continue;
          ++points;
          ASSERT_LT(entry, c.waypoints) << "route " << int{n} << " names a waypoint that is not there";
          // A route must name only slots still in use.
          EXPECT_EQ(table[entry * 32 + 31], 0x7E) << "route " << int{n} << " names deleted waypoint " << entry;
        }
      }
      // The shapes of the first routes stay what they were: the second with two point lists,
      // the fourth with none; without waypoints every route is a header alone.
      if (c.waypoints == 0 || n == 3) {
        EXPECT_EQ(points, 0) << "route " << int{n};
      } else if (n == 1) {
        EXPECT_EQ(points, 20);
      }
    }
  }
}

// Seconds since 1 Jan 2000 of a record's date and time (bytes 22..27).
long long RecordSeconds(const std::uint8_t* r) {
  // Days from civil, for the Gregorian calendar from 2000 on.
  const int year = 2000 + r[22];
  const int month = r[23];
  // Months are counted from March, so January and February belong to the year before, and a leap
  // day falls at that year's end.
  const int y = month <= 2 ? year - 1 : year;
  const int era_year = y - 1600;  // 1600 starts a 400-year era
  // March becomes 0 and February 11. (153 * m + 2) / 5 gives the days from 1 March to the start of
  // month m.
  const int shifted_month = month <= 2 ? month + 9 : month - 3;
  // Day 0 here is 1 March 1600, not 1 January 2000, but callers only subtract two values, so the
  // offset cancels. For example, 29 February 2000 gives 146096 and 1 March 2000 gives 146097, one
  // day apart.
  const long long days = 365LL * era_year + era_year / 4 - era_year / 100 + era_year / 400 +
                         (153 * shifted_month + 2) / 5 + r[24] - 1;
  // Hours, minutes and seconds are folded in, so differences stay right across midnight and month
  // ends.
  return ((days * 24 + r[25]) * 60 + r[26]) * 60 + r[27];
}

TEST_F(SimProtocol, LogRecordsArePositionsOfAChosenCount) {
  constexpr std::uint32_t kLogArea = 0x41100000;
  constexpr std::uint32_t kLogCapacity = 20480;
  struct Case {
    std::vector<std::string> args;
    std::uint16_t records;
  } cases[] = {
      {{"--seed", "1"}, 240},
      {{"--seed", "1", "--log-records", "0"}, 0},
      {{"--seed", "2", "--log-records", "1"}, 1},
      {{"--seed", "3", "--full", "--log-records", "20000"}, 20000},
      {{"--seed", "4", "--log-records", "20480"}, 20480},
  };
  for (const auto& c : cases) {
    // Names the record count in every failure of this case.
    SCOPED_TRACE(c.records);
    auto sim = Start(c.args);
    Connection app(*sim);
    ASSERT_NE(app.link, nullptr);
    EXPECT_EQ(app.QueryInfo().log_records, c.records);
    // One record past the log as well, where there is one: it must be erased.
    const std::uint32_t read = std::min(c.records + 1u, kLogCapacity);
    const Bytes log = app.ReadMemory(kLogArea, read * 32);
    ASSERT_EQ(log.size(), read * 32u);
    if (read > c.records) {
      // The first record after the log must have an erased last byte.
      EXPECT_EQ(log[c.records * 32 + 31], 0xFF) << "the log ends after its records";
    }
    for (std::uint32_t i = 0; i < c.records; ++i) {
      const std::uint8_t* r = &log[i * 32];
      ASSERT_EQ(LoadU16(r), 0x4000) << "record " << i;
      ASSERT_EQ(r[30], 0x5A) << "record " << i;
      ASSERT_EQ(r[31], 0x7E) << "record " << i;
      const auto lat = static_cast<std::int32_t>(LoadU32(r + 12));
      const auto lon = static_cast<std::int32_t>(LoadU32(r + 16));
      // Every position must lie within one fixed latitude and longitude window.
      ASSERT_TRUE(lat > 200000000 && lat < 250000000 && lon > 1100000000 && lon < 1180000000)
          << "record " << i << " is far from where the log was made: " << lat << " " << lon;
      ASSERT_TRUE(r[23] >= 1 && r[23] <= 12 && r[24] >= 1 && r[24] <= 31 && r[25] < 24 && r[26] < 60 && r[27] < 60)
          << "record " << i << " has no real date and time";
      if (i == 0) continue;
      const std::uint8_t* before = r - 32;
      // Consecutive records lie exactly one second apart.
      EXPECT_EQ(RecordSeconds(r) - RecordSeconds(before), 1) << "a fix a second, record " << i;
      // 120 km/h at most: 34 m in a second, well under 0.001 degree.
      EXPECT_LT(std::abs(lat - static_cast<std::int32_t>(LoadU32(before + 12))), 10000) << "record " << i;
    }
  }
}

TEST_F(SimProtocol, RefusesStagingOptionsOutOfRange) {
  // Each set must be refused with exit code 2. --empty with any count, out-of-range counts, and
  // malformed or too-large track addresses are all refused.
  const std::vector<std::string> refused[] = {
      {"--routes", "21"},
      {"--waypoints", "1001"},
      {"--routes", "-1"},
      {"--empty", "--routes", "3"},
      {"--empty", "--waypoints", "3"},
      {"--log-records", "20481"},
      {"--empty", "--log-records", "3"},
      {"--fault", "track-address"},
      {"--fault", "track-address:"},
      {"--fault", "track-address:0x"},
      {"--fault", "track-address:0x100000000"},
      {"--fault", "track-address:12ab"},
  };
  for (const auto& args : refused) {
    // Joins the arguments into one line for the failure message.
    const std::string line = std::accumulate(args.begin(), args.end(), std::string(),
                                             [](std::string all, const std::string& a) { return all + ' ' + a; });
    SimProcess sim(ports_.path(), 6, args);
    EXPECT_FALSE(sim.ok()) << line;
    EXPECT_EQ(sim.WaitExit(5000), 2) << line;
  }
}

TEST_F(SimProtocol, LogFramesNamesEveryGoodFrameWithItsLength) {
  Bytes waypoint(32, 0);
  StoreU16(&waypoint[0], 0x4000);
  waypoint[4] = 'W', waypoint[30] = 0x5A, waypoint[31] = 0x7E;
  // Packs a request record (value, count, flag) into plain bytes for SendFrame.
  const auto request = [](std::uint32_t value, std::uint16_t count, std::uint8_t flag) {
    const RequestRecord r = PackRequest(value, count, flag);
    return Bytes(r.begin(), r.end());
  };
  // Marks a frame that is sent without waiting for any reply.
  constexpr int kNoReply = -1;
  struct Frame {
    std::uint8_t id;
    Bytes data;
    const char* name;
    bool request_line;  // what --log-requests prints for it
    int reply;
  } frames[] = {
      {MID_QUERY_INFO, {}, "MID_QUERY_INFO", true, MID_DATA},
      {MID_READ_WAYPOINTS, request(0, 2, 1), "MID_READ_WAYPOINTS", true, MID_DATA},
      {0x99, {1, 2, 3}, "0x99", false, kNoReply},
      {MID_WRITE_MEMORY, request(kImageArea, 96, 0), "MID_WRITE_MEMORY", true, kNoReply},
      {MID_DATA, Bytes(96, 0x5A), "MID_DATA", true, MID_DONE},
      {MID_UPLOAD_WAYPOINTS, request(0, 32, 0), "MID_UPLOAD_WAYPOINTS", true, MID_ACK},
      {MID_DATA, waypoint, "MID_DATA", true, MID_DATA},
      {MID_SYNC, {}, "MID_SYNC", true, MID_ACK},
  };
  struct Run {
    std::vector<std::string> args;
    bool requests;
  } runs[] = {{{"--seed", "1", "--log-frames"}, false}, {{"--seed", "1", "--log-frames", "--log-requests"}, true}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.requests ? "frames and requests" : "frames alone");
    auto sim = Start(run.args);
    Connection app(*sim);
    ASSERT_NE(app.link, nullptr);
    for (const auto& f : frames) {
      if (f.data.empty()) {
        SendCommand(*app.link, f.id);
      } else {
        SendFrame(*app.link, f.id, f.data);
      }
      // Waiting for the reply before reading lines keeps the simulator's lines in step with the
      // frames sent.
      if (f.reply != kNoReply) {
        EXPECT_EQ(app.rx.WaitForReply(*app.link, static_cast<std::uint8_t>(f.reply), 3000), kReplyReceived) << f.name;
      }
      // The data bytes after the identifier.
      EXPECT_EQ(sim->NextLine(), "frame " + std::string(f.name) + ' ' + std::to_string(f.data.size()));
      // With --log-requests, a handled request adds its own line right after its frame line; the
      // unknown 0x99 adds none.
      if (run.requests && f.request_line) {
        EXPECT_EQ(sim->NextLine(), "request " + std::string(f.name));
      }
    }
    // No further line within 500 ms means exactly one frame line, plus any request line, per
    // frame.
    EXPECT_EQ(sim->NextLine(500), "") << "one line per frame, nothing more";
  }
}

TEST_F(SimProtocol, UploadedWaypointsKeepADeletedMark) {
  // Marks sent and what is stored: a cleared mark stays a deleted slot, anything else is in use.
  struct Mark {
    std::uint8_t sent;
    std::uint8_t stored;
  } marks[] = {{0x7E, 0x7E}, {0x00, 0x00}, {0xFF, 0x7E}, {0x01, 0x7E}, {0x00, 0x00}, {0x7D, 0x7E}};
  Bytes records;
  for (std::size_t i = 0; i < std::size(marks); ++i) {
    Bytes r(32);
    // The filler bytes differ per record and per byte, so a record stored shifted or in the wrong
    // slot would show.
    for (std::size_t b = 0; b < r.size(); ++b) r[b] = static_cast<std::uint8_t>(i * 37 + b * 11 + 1);
    StoreU16(&r[0], 0x4000);
    StoreU16(&r[2], 0xBEEF);  // the receiver gives every record its slot number
    r[31] = marks[i].sent;
    records.insert(records.end(), r.begin(), r.end());
  }
  constexpr std::uint16_t kSeeded = 3;  // waypoints already there: the records go after them
  // The same records go through both upload commands, each on a fresh simulator.
  for (const std::uint8_t command : {MID_UPLOAD_WAYPOINTS, MID_ADD_WAYPOINTS}) {
    const std::string name(FindCommand(command)->name);
    auto sim = Start({"--seed", "1", "--waypoints", std::to_string(kSeeded)});
    Connection app(*sim);
    ASSERT_NE(app.link, nullptr);
    ASSERT_TRUE(app.UploadWaypoints(command, records)) << name;
    // 3 seeded slots plus 6 uploaded records make 9, deleted ones included.
    const auto count = static_cast<std::uint16_t>(kSeeded + std::size(marks));
    EXPECT_EQ(app.QueryInfo().waypoints, count) << name << ": deleted slots count in the used part";
    const Bytes table = app.ReadWaypoints(0, count);
    ASSERT_EQ(table.size(), count * 32u) << name;
    for (std::size_t i = 0; i < std::size(marks); ++i) {
      const std::size_t slot = kSeeded + i;
      Bytes expected = Record(records, i);
      // What must be stored: the sent record with its slot number written in and its mark
      // normalised.
      StoreU16(&expected[2], static_cast<std::uint16_t>(slot));
      expected[31] = marks[i].stored;
      EXPECT_EQ(Record(table, slot), expected) << name << ", mark 0x" << std::hex << int{marks[i].sent};
    }
    // A waypoint added after the deleted ones takes the next slot: the holes are not reused.
    ASSERT_TRUE(app.UploadWaypoints(command, Record(records, 0))) << name;
    // The added record takes slot 9, after the holes, so the count becomes 10.
    EXPECT_EQ(app.QueryInfo().waypoints, count + 1) << name;
  }
}

TEST_F(SimProtocol, ARawWaypointImageComesBackByteForByte) {
  for (const std::uint8_t command : {MID_UPLOAD_WAYPOINTS, MID_ADD_WAYPOINTS}) {
    const std::string name(FindCommand(command)->name);
    auto sim = Start({"--seed", "1"});
    Connection app(*sim);
    ASSERT_NE(app.link, nullptr);
    const std::uint16_t count = app.QueryInfo().waypoints;
    const Bytes image = app.ReadWaypoints(0, count);
    ASSERT_EQ(image.size(), count * 32u);
    int deleted = 0;
    // Counts slots marked deleted with 0x00, which the upload must keep as they are.
    for (std::uint32_t i = 0; i < count; ++i) deleted += image[i * 32 + 31] == 0x00;
    ASSERT_GT(deleted, 0) << "the image holds deleted slots";
    // The table is emptied first, so the uploaded image lands from slot 0 and slot numbers match
    // the original.
    ASSERT_TRUE(app.DeleteAllWaypoints());
    ASSERT_TRUE(app.UploadWaypoints(command, image)) << name;
    EXPECT_EQ(app.QueryInfo().waypoints, count) << name;
    const Bytes again = app.ReadWaypoints(0, count);
    ASSERT_EQ(again.size(), image.size()) << name;
    // Every slot, deleted ones included, must come back exactly as it was read.
    for (std::uint32_t i = 0; i < count; ++i) EXPECT_EQ(Record(again, i), Record(image, i)) << name << ", slot " << i;
  }
}

}  // namespace
}  // namespace roamsync
