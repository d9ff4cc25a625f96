// "Write" and "Delete" against the simulated receiver: the frames it received (--log-frames),
// its counts and its memory afterwards. Upload files are made with our own writers from small
// sets of records, or written out where a field the writers leave empty matters.
#include <algorithm>
#include <map>

#include "device/connect.h"
#include "device/memory.h"
#include "download_fixture.h"
#include "link/frame.h"
#include "navdata/formats/ozi.h"
#include "navdata/record_building.h"
#include "navdata/upload.h"
#include "support/program_run.h"

namespace roamsync {
namespace {

using testing::DownloadTest;
// A fixed local time, passed to every write and stamped into the generated waypoints, so the
// records and logs come out the same on every run.
const LocalTime kNow{2026, 12, 13, 9, 8, 7};

// One line of the simulator's frame log: the message name and its size in bytes.
struct Frame {
  std::string name;
  std::size_t bytes;
  bool operator==(const Frame&) const = default;
};

// Builds n waypoint records with distinct names and positions. The number is stored low byte first
// in bytes 2 and 3: i = 300 gives 0x2C and 0x01.
std::vector<std::uint8_t> Waypoints(std::size_t n) {
  std::vector<std::uint8_t> records;
  for (std::size_t i = 0; i < n; ++i) {
    RecordBuilder r;
    r.Type(kWaypointType);
    r.Marks();
    r.Name("P" + std::to_string(i));
    // Routes built by RouteFile refer to waypoints by these numbers, starting at 0.
    r.Byte(2, static_cast<std::uint8_t>(i & 0xFF));  // the waypoint's number, as routes refer to it
    r.Byte(3, static_cast<std::uint8_t>(i >> 8));
    r.Latitude(static_cast<std::int32_t>(220000000 + i * 1000));
    r.Longitude(static_cast<std::int32_t>(1200000000 + i * 1000));
    r.Byte(28, static_cast<std::uint8_t>(i % 50));
    r.DateTime(kNow);
    r.AppendTo(records);
  }
  return records;
}

// Builds n track-point records one second apart. i = 3661 gives hour 1, minute 1, second 1, and
// the day advances every 86400 points. The altitude cycles through -20 to 279.
std::vector<std::uint8_t> TrackPoints(std::size_t n) {
  std::vector<std::uint8_t> records;
  for (std::size_t i = 0; i < n; ++i) {
    RecordBuilder r;
    r.Type(kWaypointType);
    r.Marks();
    r.Latitude(static_cast<std::int32_t>(-330000000 + i * 100));
    r.Longitude(static_cast<std::int32_t>(1510000000 + i * 100));
    r.Altitude(static_cast<long long>(i % 300) - 20);
    r.DateTime(2012, 5, 1 + static_cast<int>(i / 86400), static_cast<int>(i / 3600 % 24), static_cast<int>(i / 60 % 60),
               static_cast<int>(i % 60));
    r.AppendTo(records);
  }
  return records;
}

// Routes of points_each points referring to waypoints 0, 1, ... of the receiver.
std::string RouteFile(std::size_t routes, std::size_t points_each, std::span<const std::uint8_t> waypoints) {
  std::vector<std::uint8_t> records;
  for (std::size_t r = 0; r < routes; ++r) {
    std::vector<std::uint16_t> numbers;
    for (std::size_t p = 0; p < points_each; ++p) numbers.push_back(static_cast<std::uint16_t>(p));
    auto packed = PackRoute("R" + std::to_string(r), numbers);
    // Byte 2 of each packed route is overwritten with its index r, so the routes differ from one
    // another.
    packed[2] = static_cast<std::uint8_t>(r);
    records.insert(records.end(), packed.begin(), packed.end());
  }
  return OziRouteFile(records, static_cast<int>(routes), waypoints, {12345, 0}).text;
}

// Builds on DownloadTest, which provides the simulator (sim_), the session, the recording UI (ui_)
// and the output folder (out_).
class UploadTest : public DownloadTest {
 protected:
  void Start(std::vector<std::string> args) {
    // Makes the simulator print a "frame NAME BYTES" line for each frame it receives, which Frames
    // parses.
    args.push_back("--log-frames");
    ASSERT_NO_FATAL_FAILURE(StartSim(args));
  }
  // The frames the simulator received since the last call, without the handshake's and the
  // device information's.
  std::vector<Frame> Frames() {
    std::vector<Frame> frames;
    // Reads lines until NextLine returns an empty one, which ends the batch, and skips any line
    // that is not a frame line.
    for (std::string line = sim_->NextLine(300); !line.empty(); line = sim_->NextLine(300)) {
      if (!line.starts_with("frame ")) continue;
      const std::size_t space = line.rfind(' ');
      // For "frame MID_DATA 480", the name runs from offset 6 up to the last space and the number
      // after that space, giving {"MID_DATA", 480}.
      Frame f{line.substr(6, space - 6), std::stoul(line.substr(space + 1))};
      static const std::set<std::string> kTalk = {"MID_SYNC", "MID_MODEL_PROBE", "MID_QUERY_VERSION", "MID_QUERY_INFO",
                                                  "MID_QUIT", "MID_ACK", "MID_NAK"};
      // Connection handshakes, device-information queries and acknowledgements are dropped, so the
      // lists compared in the tests hold only the upload and delete traffic.
      if (!kTalk.contains(f.name)) frames.push_back(f);
    }
    return frames;
  }
  static std::size_t Count(const std::vector<Frame>& frames, const std::string& name) {
    return static_cast<std::size_t>(std::count_if(frames.begin(), frames.end(), [&](const Frame& f) { return f.name == name; }));
  }
  std::string File(const std::string& name, const std::string& text) {
    const std::string path = out_.path() + "/" + name;
    // The temporary stream is destroyed at the end of the statement, so the file is flushed and
    // closed before its path is returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string WaypointFile(std::size_t n) {
    return File("w" + std::to_string(n) + ".wpt", OziWaypointFile(Waypoints(n), {12345, 0}).text);
  }
  std::string TrackFile(std::size_t n) {
    return File("t" + std::to_string(n) + ".plt", OziTrackFile(TrackPoints(n), {12345, 0}).text);
  }
  // A kind is selected when its file is given; kByDialog selects it with the dialog asked.
  static constexpr const char* kByDialog = "";
  // A kind is selected when its optional holds a value, and a non-empty path also fills files at
  // index 0, 1 or 2; the same indexes are used for report.outcomes. An empty path selects the kind
  // but leaves the file to the dialog, which the track test feeds through ui_.paths.
  WriteReport Write(std::optional<std::string> waypoints, std::optional<std::string> routes,
                    std::optional<std::string> track, RoutePoints points = RoutePoints::kAsk) {
    WriteChoices choices;
    choices.waypoints = waypoints.has_value();
    choices.routes = routes.has_value();
    choices.track = track.has_value();
    for (auto [k, file] : {std::pair{0, &waypoints}, {1, &routes}, {2, &track}}) {
      if (*file && !(*file)->empty()) choices.files[static_cast<std::size_t>(k)] = *file;
    }
    choices.route_points = points;
    return WriteCommand(session_, ui_, choices, kNow);
  }
  // The receiver's device information, read on a connection of its own.
  DeviceInfo Info() {
    DeviceInfo info;
    EXPECT_TRUE(Connect(session_, ui_, false));
    EXPECT_EQ(QueryDeviceInfo(session_, &info).status, InfoStatus::kOk);
    Disconnect(session_, ui_);
    // Draining the frame log after disconnecting keeps this connection's frames out of the next
    // Frames call.
    Frames();
    return info;
  }
  std::vector<std::uint8_t> Memory(std::uint32_t address, std::uint32_t length) {
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(Connect(session_, ui_, false));
    EXPECT_TRUE(ReadMemory(session_, ui_, address, length, bytes).result);
    Disconnect(session_, ui_);
    // Drained for the same reason as in Info.
    Frames();
    return bytes;
  }
  // Matches any log line that contains part, unlike the exact-line checks used elsewhere.
  bool LoggedPart(const std::string& part) const {
    return std::any_of(ui_.log.begin(), ui_.log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  std::size_t LogIndex(const std::string& line) const {
    // Returns ui_.log.size() when the line is absent, so an order comparison with a missing line
    // does not hold.
    return static_cast<std::size_t>(std::find(ui_.log.begin(), ui_.log.end(), line) - ui_.log.begin());
  }
};

constexpr std::uint32_t kWindow = 0x400E0000;  // a PX48's
// The route table and the waypoint texts lie at fixed offsets from the window's base; the tests
// read them back with Memory.
constexpr std::uint32_t kRouteTable = kWindow + 0x8000;
constexpr std::uint32_t kTexts = kWindow + 0x10000;

// Each data frame carries up to 15 waypoints of 32 bytes (480 / 15), after a 7-byte header. So 31
// waypoints go as 480, 480 and 32 bytes. 990 held plus 10 new reaches the limit of 1000 exactly,
// while 11 new is refused before any frame is sent.
TEST_F(UploadTest, WaypointsGoInBlocksOfFifteenWithinTheRoomLeft) {
  struct Case {
    const char* legend;
    int on_receiver;
    std::size_t in_file;
    std::vector<std::size_t> blocks;  // the data frames' bytes; none: refused
  } cases[] = {
      {"31 waypoints: 15, 15 and 1", 0, 31, {480, 480, 32}},
      {"1000 - W exactly", 990, 10, {320}},
      {"one more than the room left", 990, 11, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ASSERT_NO_FATAL_FAILURE(Start({"--seed", "1", "--waypoints", std::to_string(c.on_receiver)}));
    ui_.log.clear();
    const WriteReport report = Write(WaypointFile(c.in_file), {}, {});
    std::vector<Frame> want;
    for (const std::size_t bytes : c.blocks) {
      want.push_back({"MID_UPLOAD_WAYPOINTS", 7});
      want.push_back({"MID_DATA", bytes});
    }
    EXPECT_EQ(Frames(), want);
    const bool refused = c.blocks.empty();
    EXPECT_EQ(Logged("Exceed maximum waypoints error!"), refused);
    EXPECT_EQ(Logged(" Succeeded "), !refused);
    EXPECT_EQ(report.outcomes[0], refused ? UploadOutcome::kRefused : UploadOutcome::kDone);
    // The count grows by the file's waypoints only when the upload was not refused.
    EXPECT_EQ(Info().waypoint_count(), c.on_receiver + (refused ? 0 : c.in_file));
  }
}

// With ignore, the header never arrives and the block goes out twice. With drop, only the answer
// is lost and the block goes once. In both cases the count ends at 3 + 5 = 8.
TEST_F(UploadTest, ABlockIsSentAgainOnlyWhenTheReceiverDidNotTakeIt) {
  struct Case {
    const char* fault;
    std::size_t headers;  // MID_UPLOAD_WAYPOINTS frames of the one block
  } cases[] = {
      {"ignore:MID_UPLOAD_WAYPOINTS:1", 2},  // the header never arrived: sent again
      {"drop:MID_UPLOAD_WAYPOINTS:1", 1},    // its answer was lost, the block stored: not twice
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    ASSERT_NO_FATAL_FAILURE(Start({"--seed", "1", "--waypoints", "3", "--fault", c.fault}));
    const WriteReport report = Write(WaypointFile(5), {}, {});
    EXPECT_EQ(report.outcomes[0], UploadOutcome::kDone);
    EXPECT_EQ(Count(Frames(), "MID_UPLOAD_WAYPOINTS"), c.headers);
    EXPECT_EQ(Info().waypoint_count(), 8) << "every waypoint stored once";
  }
}

TEST_F(UploadTest, RoutesReferringToExistingWaypointsSendTheirRecordsUpToTheFirstBlankOne) {
  ASSERT_NO_FATAL_FAILURE(Start({"--seed", "1", "--waypoints", "20", "--routes", "0"}));
  const std::string file = File("r.rte", RouteFile(3, 14, Waypoints(20)));
  // No is the answer to the "Write Waypoint" question, so the routes refer to waypoints already on
  // the receiver.
  ui_.answers = {MessageAnswer::kNo};
  const WriteReport report = Write({}, file, {});
  EXPECT_EQ(report.outcomes[1], UploadOutcome::kDone);
  // Header, the full point list, and the list that holds only the terminator.
  const std::vector<Frame> want(3, Frame{"MID_UPLOAD_ROUTE", 3 * kRecordSize});
  EXPECT_EQ(Frames(), want);
  EXPECT_TRUE(Logged("route Write: Succeeded "));
  EXPECT_EQ(ui_.messages, std::vector<std::string>{"Write Waypoint"}) << "the Yes/No question";
  EXPECT_EQ(Info().route_count(), 3);
  // Reads two routes' worth of the table and walks the second route, which starts one route's
  // records in, expecting all 14 points.
  const auto table = Memory(kRouteTable, 2 * kRecordsPerRoute * kRecordSize);
  EXPECT_EQ(WalkRoute(std::span(table).subspan(kRecordsPerRoute * kRecordSize)).size(), 14u);
}

// Each case exceeds a limit: 18 + 3 routes is one over 20, and 999 + 2 new waypoints is one over
// 1000. The refusal must come before any frame is sent, whichever answer is given.
TEST_F(UploadTest, RoutesBeyondTheRoomLeftAreRefusedBeforeAnythingIsSent) {
  struct Case {
    const char* legend;
    std::vector<std::string> sim;
    std::size_t routes, points;
    MessageAnswer answer;
    const char* refusal;
  } cases[] = {
      {"18 routes held, 3 more, No", {"--routes", "18"}, 3, 4, MessageAnswer::kNo, "route  Error "},
      {"18 routes held, 3 more, Yes: no waypoint added either", {"--routes", "18"}, 3, 4, MessageAnswer::kYes,
       "route  Error "},
      {"room for one waypoint, a route of two new ones", {"--waypoints", "999", "--routes", "0"}, 1, 2,
       MessageAnswer::kYes, "Exceed maximum waypoints error!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<std::string> args = {"--seed", "1"};
    args.insert(args.end(), c.sim.begin(), c.sim.end());
    ASSERT_NO_FATAL_FAILURE(Start(args));
    ui_.log.clear();
    ui_.answers = {c.answer};
    // Waypoints(c.points) only provides the waypoint list the route file is written against.
    const std::string file = File("r.rte", RouteFile(c.routes, c.points, Waypoints(c.points)));
    const WriteReport report = Write({}, file, {});
    EXPECT_EQ(report.outcomes[1], UploadOutcome::kRefused) << ::testing::PrintToString(ui_.log);
    EXPECT_TRUE(Logged(c.refusal));
    EXPECT_EQ(Frames(), std::vector<Frame>{}) << "nothing sent";
  }
}

// A route file whose points carry descriptions, as other programs write them.
std::string DescribedRouteFile(const std::vector<std::string>& descriptions) {
  // Writes one route whose points are named pt-0, pt-1, and so on, with descriptions[p] in each
  // point line's description field.
  std::string text = OziRouteHeader(12345, 1) + "R,  1,DESC,GPS ROUTE,16711680\r\n";
  for (std::size_t p = 0; p < descriptions.size(); ++p) {
    text += "W,  1,  " + std::to_string(p + 1) + ",  " + std::to_string(p + 1) + ",pt-" + std::to_string(p) +
            ",22.5000000,120.5000000,0.0000000,3,1,0,0,65535," + descriptions[p] + ",0,0\r\n";
  }
  return text;
}

// Answering Yes adds each route point as a waypoint after the 5 held, so the points become
// waypoints 5, 6 and 7. With firmware ending 2A, the 60-character description goes out as one text
// frame cut to 52 characters; with 1F no text is sent.
TEST_F(UploadTest, RoutePointsAddedAsWaypointsTakeTheirDescriptionsWhereTheReceiverKeepsThem) {
  const std::string sixty(60, 'D');
  struct Case {
    const char* firmware;
    std::size_t text_frames;
  } cases[] = {{"V1.30(B1234),2A", 1}, {"V1.30(B1234),1F", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firmware);
    ASSERT_NO_FATAL_FAILURE(Start({"--seed", "1", "--waypoints", "5", "--routes", "0", "--firmware", c.firmware}));
    ui_.answers = {MessageAnswer::kYes};
    const std::string file = File("d.rte", DescribedRouteFile({"", sixty, ""}));
    EXPECT_EQ(Write({}, file, {}).outcomes[1], UploadOutcome::kDone);
    const auto frames = Frames();
    EXPECT_EQ(Count(frames, "MID_ADD_WAYPOINTS"), 3u);
    EXPECT_EQ(Count(frames, "MID_WAYPOINT_TEXT"), c.text_frames);
    if (c.text_frames == 1) {
      EXPECT_NE(std::find(frames.begin(), frames.end(), Frame{"MID_WAYPOINT_TEXT", 55}), frames.end())
          << "52 characters, the number and a zero byte";
      // Texts are laid out 64 bytes per waypoint, so waypoint 6's text starts at 6 * 64.
      const auto text = Memory(kTexts + 6 * 64, 64);  // the second point became waypoint 6
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data())), std::string(52, 'D'));
    }
    const auto route = Memory(kRouteTable, kRecordsPerRoute * kRecordSize);
    EXPECT_EQ(WalkRoute(route), (std::vector<std::uint16_t>{5, 6, 7}));
  }
}

// Adds number 2 through 6 are ignored, which is all five attempts for the second point, so 1 + 5
// adds are sent. The route record keeps waypoint 5 and has kNoWaypoint where the second point
// would be.
TEST_F(UploadTest, AFailedAddEndsTheRouteThereAndSaysSo) {
  // The second point's add is lost on every one of its five attempts.
  ASSERT_NO_FATAL_FAILURE(
      Start({"--seed", "1", "--waypoints", "5", "--routes", "0", "--fault", "ignore:MID_ADD_WAYPOINTS:2-6"}));
  ui_.answers = {MessageAnswer::kYes};
  const std::string file = File("d.rte", DescribedRouteFile({"", "", ""}));
  EXPECT_EQ(Write({}, file, {}).outcomes[1], UploadOutcome::kFailed);
  EXPECT_EQ(Count(Frames(), "MID_ADD_WAYPOINTS"), 1u + 5u) << "the point after it is not tried";
  EXPECT_TRUE(LoggedPart("Route point PT 1 could not be added as a waypoint: the route ends there"));
  EXPECT_TRUE(Logged("route Write: Failed "));
  const auto route = Memory(kRouteTable, kRecordsPerRoute * kRecordSize);
  EXPECT_EQ(LoadU16(route.data() + kRecordSize + 2), 5);
  EXPECT_EQ(LoadU16(route.data() + kRecordSize + 4), kNoWaypoint) << "where the point would be";
  EXPECT_EQ(WalkRoute(route), (std::vector<std::uint16_t>{5})) << "the receiver's route ends there";
}

// After the second route fails, the third is not sent, but the track is still uploaded. The
// failure is logged before the track's success, and the receiver holds one route and 10 track
// points.
TEST_F(UploadTest, ARouteNotStoredFailsThatUploadAndTheTrackStillGoes) {
  // The second route never reaches the receiver.
  ASSERT_NO_FATAL_FAILURE(Start({"--empty", "--fault", "ignore:MID_UPLOAD_ROUTE:2"}));
  ui_.answers = {MessageAnswer::kNo};
  const std::string routes = File("r.rte", RouteFile(3, 3, Waypoints(3)));
  const WriteReport report = Write({}, routes, TrackFile(10));
  EXPECT_EQ(report.outcomes[1], UploadOutcome::kFailed);
  EXPECT_EQ(report.outcomes[2], UploadOutcome::kDone);
  EXPECT_TRUE(Logged("Route 2: the receiver did not store it"));
  EXPECT_TRUE(Logged("route Write: Failed "));
  EXPECT_LT(LogIndex("route Write: Failed "), LogIndex(" Succeeded "));
  EXPECT_EQ(Count(Frames(), "MID_UPLOAD_ROUTE"), 2u) << "the third route is not sent after a failure";
  const DeviceInfo info = Info();
  EXPECT_EQ(info.route_count(), 1);
  EXPECT_EQ(info.track_point_count(), 10);
}

// Each lost answer is settled by reading the receiver's counts. In the third case, the first
// block's answer and the count query are both lost: the 15 stored waypoints stay (10 + 15 = 25)
// and the rest is not sent. In the fourth case, all 31 waypoints are stored once (10 + 31 = 41).
TEST_F(UploadTest, LostAnswersAreSettledByTheReceiversCountsNeverByStoringTwice) {
  struct Case {
    const char* legend;
    std::vector<std::string> faults;
    bool routes;             // the route file, else 31 waypoints
    UploadOutcome outcome;
    int waypoints, route_count;  // on the receiver afterwards (from 10 waypoints, no routes)
    const char* said;
  } cases[] = {
      {"a route's acknowledgement lost, the route stored", {"drop:MID_UPLOAD_ROUTE:1"}, true, UploadOutcome::kDone, 10,
       2, "route Write: Succeeded "},
      {"a route's number lost, the route stored", {"drop:MID_UPLOAD_ROUTE:2"}, true, UploadOutcome::kDone, 10, 2,
       "route Write: Succeeded "},
      {"a block's answer lost and the count not to be had: it stays once, the rest is not sent",
       {"drop:MID_UPLOAD_WAYPOINTS:1", "drop:MID_QUERY_INFO:2"}, false, UploadOutcome::kFailed, 25, 0,
       "Waypoints 1-15: the answer was lost and the receiver's count could not be read"},
      {"a block's number lost, the block stored", {"drop:MID_UPLOAD_WAYPOINTS:2"}, false, UploadOutcome::kDone, 41, 0,
       " Succeeded "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    std::vector<std::string> args = {"--seed", "1", "--waypoints", "10", "--routes", "0"};
    // Each fault is passed as its own --fault argument.
    for (const auto& f : c.faults) args.insert(args.end(), {"--fault", f});
    ASSERT_NO_FATAL_FAILURE(Start(args));
    ui_.log.clear();
    ui_.answers = {MessageAnswer::kNo};
    const WriteReport report = c.routes ? Write({}, File("r.rte", RouteFile(2, 3, Waypoints(3))), {})
                                        : Write(WaypointFile(31), {}, {});
    EXPECT_EQ(report.outcomes[c.routes ? 1 : 0], c.outcome) << ::testing::PrintToString(ui_.log);
    EXPECT_TRUE(LoggedPart(c.said)) << ::testing::PrintToString(ui_.log);
    const DeviceInfo info = Info();
    EXPECT_EQ(info.waypoint_count(), c.waypoints);
    EXPECT_EQ(info.route_count(), c.route_count);
  }
}

// A reused number leaves unknown which waypoint the point became, so the upload fails with no
// route frame sent.
TEST_F(UploadTest, AnAddAnsweredWithAnEarlierNumberStopsTheRoutes) {
  // The third add is answered with the second one's number: which waypoint the point became
  // is not known, so no route is sent that could refer to the wrong one.
  ASSERT_NO_FATAL_FAILURE(Start({"--seed", "1", "--waypoints", "5", "--routes", "0", "--fault", "stale:MID_ADD_WAYPOINTS:3"}));
  ui_.answers = {MessageAnswer::kYes};
  EXPECT_EQ(Write({}, File("d.rte", DescribedRouteFile({"", "", "", ""})), {}).outcomes[1], UploadOutcome::kFailed);
  EXPECT_TRUE(LoggedPart("Route point PT 2: the answer was lost")) << ::testing::PrintToString(ui_.log);
  EXPECT_EQ(Count(Frames(), "MID_UPLOAD_ROUTE"), 0u);
  EXPECT_EQ(Info().route_count(), 0);
}

// The simulator starts full and ignores the delete's second erase, so the delete reports a failure
// while the track count reads 0. The following track upload must then erase the whole track area.
TEST_F(UploadTest, OldRecordsAfterTheNewTrackAreErasedToo) {
  // A deletion that erased only the first unit: the count says 0, the second unit still holds
  // old points, which a receiver would count on after a short new track.
  ASSERT_NO_FATAL_FAILURE(Start({"--seed", "1", "--full", "--fault", "ignore:MID_ERASE_MEMORY:2"}));
  EXPECT_TRUE(DeleteCommand(session_, ui_, {false, false, true}).any_failed);
  ASSERT_EQ(Info().track_point_count(), 0);
  const WriteReport report = Write({}, {}, TrackFile(100));
  EXPECT_EQ(report.outcomes[2], UploadOutcome::kDone) << ::testing::PrintToString(ui_.log);
  EXPECT_TRUE(Logged("The track area holds old records after where this track ends: all of it is erased"));
  EXPECT_EQ(Info().track_point_count(), 100);
}

// 8192 points of 32 bytes are 262144 bytes: 64 writes of 4064 bytes plus one of 2048, in two erase
// units, followed by the checksum. 8193 points are refused before any erase. A 100-point track
// (3200 bytes) needs one erase and one write, and a bad track address still puts it at 0x40120000.
TEST_F(UploadTest, TrackUploadErasesWhatItWritesAndIsVerified) {
  struct Case {
    const char* legend;
    std::vector<std::string> sim;
    std::size_t points;
    std::size_t erases, writes;
    const char* refusal;  // nullptr: written
  } cases[] = {
      {"8192 points: two erase units, 64 steps of 4064 and one of 2048", {"--empty"}, 8192, 2, 65, nullptr},
      {"8193 points", {"--empty"}, 8193, 0, 0, "Exceed maximum track points!"},
      {"a track address of 0 means the second area", {"--empty", "--fault", "track-address:0"}, 100, 1, 1, nullptr},
      {"an address inside the PX48's memory window is not its track", {"--empty", "--fault", "track-address:0x400E0000"},
       100, 1, 1, nullptr},
      {"a track on the receiver", {"--seed", "1"}, 10, 0, 0, "Delete old track before uploading new track!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ASSERT_NO_FATAL_FAILURE(Start(c.sim));
    ui_.log.clear();
    // Clears only the write checksums, so each case is checked for exactly one.
    ui_.checksums[static_cast<int>(ChecksumLabel::kWrite)].clear();
    ui_.paths = {TrackFile(c.points)};
    // kByDialog selects the track without a path, so the file is taken from ui_.paths.
    const WriteReport report = Write({}, {}, kByDialog);
    const auto frames = Frames();
    EXPECT_EQ(Count(frames, "MID_ERASE_MEMORY"), c.erases);
    EXPECT_EQ(Count(frames, "MID_WRITE_MEMORY"), c.writes);
    if (c.refusal) {
      EXPECT_TRUE(Logged(c.refusal));
      EXPECT_EQ(report.outcomes[2], UploadOutcome::kRefused);
      const bool track_held = c.sim.front() == "--seed";
      // A track already held is refused before the dialog, so the path stays unused; the oversized
      // file is refused after the dialog has taken it.
      EXPECT_EQ(ui_.paths.size(), track_held ? 1u : 0u) << "a track on the receiver is refused before the dialog";
      continue;
    }
    EXPECT_EQ(report.outcomes[2], UploadOutcome::kDone);
    if (c.points == 8192) {
      EXPECT_EQ(Count(frames, "MID_DATA"), 65u);
      EXPECT_EQ(std::count(frames.begin(), frames.end(), Frame{"MID_DATA", 4064}), 64);
      EXPECT_EQ(frames.back(), (Frame{"MID_CHECKSUM_MEMORY", 7})) << "the checksum after the last step";
    }
    EXPECT_TRUE(LoggedPart("Track verified: " + std::to_string(c.points) + " points at 0x40120000"));
    EXPECT_TRUE(Logged(" Succeeded "));
    EXPECT_EQ(ui_.checksums[static_cast<int>(ChecksumLabel::kWrite)].size(), 1u);
    EXPECT_EQ(Info().track_point_count(), c.points);
  }
}

TEST_F(UploadTest, ATrackThatDoesNotVerifyIsAFailure) {
  // The receiver answers every step but keeps one bit wrong in the second record.
  ASSERT_NO_FATAL_FAILURE(Start({"--empty", "--fault", "corrupt-after-write:0x40120021"}));
  const WriteReport report = Write({}, {}, TrackFile(50));
  EXPECT_EQ(report.outcomes[2], UploadOutcome::kFailed);
  EXPECT_TRUE(LoggedPart("The track written does not match: the receiver has 0x"));
  EXPECT_TRUE(Logged(" Failed "));
  EXPECT_FALSE(Logged(" Succeeded "));
}

// The seeded receiver holds 42 waypoints, 5 routes and 3000 track points. Waypoints alone are not
// deleted while routes remain. When all three are chosen, routes go first, then waypoints, then
// the track, and an unknown or misplaced track address still erases the track area.
TEST_F(UploadTest, DeleteTakesRoutesBeforeWaypointsAndTheTrackArea) {
  struct Case {
    const char* legend;
    std::vector<std::string> sim;
    DeleteChoices choices;
    std::vector<std::string> lines;  // the log from "Command Execution" on, without the blank end
    int waypoints, routes, track;    // what is left
  } cases[] = {
      {"only waypoints, with routes on the receiver: nothing", {"--seed", "1"}, {false, true, false},
       {"Command Execution"}, 42, 5, 3000},
      {"all three", {"--seed", "1"}, {true, true, true},
       {"Command Execution", "route", " Succeeded ", "Waypoint", " Succeeded ", "Track", " Succeeded "}, 0, 0, 0},
      {"an unknown track address: the second area", {"--seed", "1", "--fault", "track-address:0x12345678"},
       {false, false, true}, {"Command Execution", "Track", " Succeeded "}, 42, 5, 0},
      {"the waypoint table's address: the track area all the same", {"--seed", "1", "--fault", "track-address:0x400E0000"},
       {false, false, true}, {"Command Execution", "Track", " Succeeded "}, 42, 5, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    ASSERT_NO_FATAL_FAILURE(Start(c.sim));
    ui_.log.clear();
    const DeleteReport report = DeleteCommand(session_, ui_, c.choices);
    EXPECT_TRUE(report.ran);
    // Keeps the log from "Command Execution" on; the final line must be the blank "  ", which is
    // checked and removed before comparing.
    std::vector<std::string> lines(ui_.log.begin() + static_cast<std::ptrdiff_t>(LogIndex("Command Execution")),
                                   ui_.log.end());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "  ");
    lines.pop_back();
    EXPECT_EQ(lines, c.lines);
    const DeviceInfo info = Info();
    EXPECT_EQ(info.waypoint_count(), c.waypoints);
    EXPECT_EQ(info.route_count(), c.routes);
    EXPECT_EQ(info.track_point_count(), c.track);
  }
}

// The dry run reads the files and reports the outcome without sending any upload frame. The checks
// are 42 + 2 = 44 waypoints with 956 left, and 18 + 3 = 21 routes, one over 20. "ab-c%x9" is
// listed as "AB C X", while "HOME" is kept as is and not listed.
TEST_F(UploadTest, TheCheckSaysWhatWouldHappenAndSendsNothing) {
  ASSERT_NO_FATAL_FAILURE(Start({"--seed", "1", "--routes", "18"}));
  std::string names = OziWaypointHeader(12345, 2);
  names += "1,  ab-c%x9,22.1,120.2,,1,1,3,0,65535,,0,0,0,-777,6,0,17\r\n";
  names += "2,HOME,22.2,120.3,,1,1,3,0,65535,,0,0,0,-777,6,0,17\r\n";
  WriteChoices choices;
  choices.files = {File("n.wpt", names), File("r.rte", RouteFile(3, 2, Waypoints(2))), TrackFile(10)};
  choices.route_points = RoutePoints::kExisting;
  choices.dry_run = true;
  const WriteReport report = WriteCommand(session_, ui_, choices, kNow);
  EXPECT_TRUE(report.refused_by_check);
  EXPECT_EQ(Frames(), std::vector<Frame>{}) << "only the handshake and the device information";
  for (const char* line : {"  2 waypoints read (OziExplorer)", "    \"ab-c%x9\" -> \"AB C X\"",
                           "  the receiver holds 42 of 1000 waypoints; after the upload 44, 956 left",
                           "  the receiver holds 18 of 20 routes; after the upload 21, 1 too many",
                           "  would refuse: route  Error ", "  would refuse: Delete old track before uploading new track!",
                           "Check: the upload would be refused as said above"}) {
    EXPECT_TRUE(Logged(line)) << line;
  }
  EXPECT_FALSE(LoggedPart("\"HOME\"")) << "a name the receiver keeps is not listed";
}

// Download everything, delete everything, upload what was downloaded, download again.
class RoundTrip : public UploadTest {
 protected:
  std::array<std::string, 3> DownloadAll(TextFormat format) {
    DownloadOptions options = Options();
    options.format = format;
    options.outputs = {false, false, false, true, true};
    EXPECT_EQ(Download(options).result, DownloadResult::kDone);
    // The file number is the counter's value minus one, padded to three digits: a counter of 8
    // gives "_007".
    const std::string sequence = "_" + ZeroPad(counter_.value - 1, 3);
    const auto& suffix = FormatOf(format).suffix;
    std::array<std::string, 3> files;
    // One file per kind, in the same order as Write's waypoints, routes and track arguments.
    for (std::size_t k = 0; k < 3; ++k) files[k] = Dated("N00012345" + sequence + std::string(suffix[k]));
    return files;
  }
  void DeleteAndUpload(const std::array<std::string, 3>& files) {
    EXPECT_FALSE(DeleteCommand(session_, ui_, {true, true, true}).any_failed);
    const WriteReport report = Write(files[0], files[1], files[2], RoutePoints::kExisting);
    EXPECT_TRUE(report.AllDone()) << ::testing::PrintToString(ui_.log);
  }
  // The lines of an OziExplorer file after its header, each cut to the fields that travel.
  static std::vector<std::string> Fields(const std::string& text, std::size_t header_lines, std::vector<std::size_t> keep) {
    std::vector<std::string> out;
    const auto lines = Lines(text);
    for (std::size_t i = header_lines; i < lines.size(); ++i) {
      std::vector<std::string> fields;
      std::stringstream in(lines[i]);
      for (std::string f; std::getline(in, f, ',');) fields.push_back(f);
      std::string kept;
      for (const std::size_t k : keep) kept += (k < fields.size() ? fields[k] : "?") + "|";
      out.push_back(kept);
    }
    return out;
  }
};

TEST_F(RoundTrip, RawRecordsComeBackByteForByte) {
  // Raw records must match byte for byte even with deleted slots and an empty route present.
  ASSERT_NO_FATAL_FAILURE(Start({"--seed", "1"}));  // deleted waypoint slots and a route without points
  const auto first = DownloadAll(TextFormat::kRaw);
  DeleteAndUpload(first);
  const auto second = DownloadAll(TextFormat::kRaw);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_FALSE(Read(first[k]).empty()) << first[k];
    EXPECT_EQ(Read(second[k]), Read(first[k])) << first[k] << " against " << second[k];
  }
}

// Lines of fields joined by '|', alike but for numbers that may differ in their last digit.
void ExpectSameLines(const std::vector<std::string>& got, const std::vector<std::string>& want) {
  // Fields containing '.' on both sides are compared as numbers within 1.01e-7, the last of seven
  // decimals; all other fields must match exactly. Comparison stops at the shorter line.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    std::stringstream a(got[i]), b(want[i]);
    for (std::string x, y; std::getline(a, x, '|') && std::getline(b, y, '|');) {
      const bool numbers = x.find('.') != std::string::npos && y.find('.') != std::string::npos;
      if (numbers) {
        EXPECT_NEAR(std::stod(x), std::stod(y), 1.01e-7) << got[i] << " against " << want[i];
      } else {
        EXPECT_EQ(x, y) << got[i] << " against " << want[i];
      }
    }
  }
}

TEST_F(RoundTrip, OziExplorerFilesKeepNamesPositionsSymbolsRoutesAndTrackPoints) {
  // Without deleted slots: the route file refers to waypoints by their numbers on the receiver.
  ASSERT_NO_FATAL_FAILURE(Start({"--seed", "1", "--waypoints", "40"}));
  const auto first = DownloadAll(TextFormat::kOzi);
  DeleteAndUpload(first);
  const auto second = DownloadAll(TextFormat::kOzi);
  // Waypoints: name and symbol alike, positions within the last decimal the file prints (the
  // reader truncates, as OziExplorer files are read everywhere).
  ExpectSameLines(Fields(Read(second[0]), 4, {1, 2, 3, 5}), Fields(Read(first[0]), 4, {1, 2, 3, 5}));
  // Routes: the points of each route with points (a route without any has nothing to send).
  auto routes = [](const std::string& text) {
    std::vector<std::string> points;
    // Only lines whose first field is W are route points; the route header lines are left out.
    for (const auto& line : Fields(text, 4, {0, 4, 5, 6, 8})) {
      if (line.starts_with("W|")) points.push_back(line);
    }
    return points;
  };
  ExpectSameLines(routes(Read(second[1])), routes(Read(first[1])));
  EXPECT_FALSE(routes(Read(first[1])).empty());
  // Track: every point line alike: position, altitude, date and time.
  const auto track = Lines(Read(first[2]));
  const auto again = Lines(Read(second[2]));
  // The first six lines of the track files are skipped; every point line after them must match
  // exactly.
  EXPECT_EQ(std::vector<std::string>(again.begin() + 6, again.end()), std::vector<std::string>(track.begin() + 6, track.end()));
  EXPECT_GT(track.size(), 3000u);
}

// roamsync write and delete as a script runs them: what the command line refuses before any
// port is touched, and the exit statuses of what the receiver refused or could not finish.
class UploadCli : public UploadTest {
 protected:
  // Runs the command-line program against the simulator's port folder, with --port COM5 put in
  // front of args, and returns its exit status and output.
  std::pair<int, std::string> Run(std::vector<std::string> args) {
    testing::ProgramOptions options;
    options.environment["ROAMSYNC_PORTS"] = ports_.path();
    args.insert(args.begin(), {ROAMSYNC_CLI_PATH, "--port", "COM5"});
    testing::RunningProgram program(args, options);
    const int status = program.Wait(120000);
    return {status, program.output()};
  }
};

// Status 2 marks refusals made on the command line before the port is opened, 1 marks what the
// receiver refused, and 0 marks success. Only the last case sends waypoints, and the refused
// delete sends no delete or erase frame.
TEST_F(UploadCli, RefusalsAndExitStatuses) {
  ASSERT_NO_FATAL_FAILURE(Start({"--seed", "1"}));
  const std::string waypoints = WaypointFile(3);
  const std::string track = TrackFile(5);
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* said;
  } cases[] = {
      {{"delete"}, 2, "No data items selected!"},
      {{"write"}, 2, "No data items selected!"},
      {{"write", "--waypoints", waypoints, "--route-points", "add"}, 2, "--route-points"},
      {{"write", "--waypoints", out_.path() + "/none.wpt"}, 2, "does not exist"},
      {{"write", "--waypoints", out_.path()}, 2, "is not a file"},
      {{"write", "--track", track}, 1, "Delete old track before uploading new track!"},
      {{"write", "--waypoints", waypoints, "--track", track, "--dry-run"}, 1, "  would refuse: Delete old track"},
      {{"write", "--waypoints", waypoints, "--dry-run"}, 0, "Check: nothing to refuse"},
      {{"delete", "--waypoints"}, 1, "the waypoints were not deleted: routes remain on the receiver"},
      {{"write", "--waypoints", waypoints}, 0, " Succeeded "},
  };
  for (const auto& c : cases) {
    const auto [status, output] = Run(c.args);
    EXPECT_EQ(status, c.status) << ::testing::PrintToString(c.args) << "\n" << output;
    EXPECT_NE(output.find(c.said), std::string::npos) << ::testing::PrintToString(c.args) << "\n" << output;
  }
  const auto frames = Frames();
  EXPECT_EQ(Count(frames, "MID_UPLOAD_WAYPOINTS"), 1u) << "the last case alone sent waypoints";
  EXPECT_EQ(Count(frames, "MID_DELETE_WAYPOINTS") + Count(frames, "MID_ERASE_MEMORY"), 0u);
}

// Waits until the third 7-byte write header appears in the frame log, so that the 65-step track
// write is under way, then stops the simulator.
TEST_F(UploadCli, AReceiverUnpluggedDuringTheTrackWriteIsReported) {
  ASSERT_NO_FATAL_FAILURE(Start({"--empty"}));
  testing::ProgramOptions options;
  options.environment["ROAMSYNC_PORTS"] = ports_.path();
  testing::RunningProgram write({ROAMSYNC_CLI_PATH, "--port", "COM5", "write", "--track", TrackFile(8192)}, options);
  int steps = 0;
  // The loop ends on the third write header or on an empty line when no line arrives in time.
  for (std::string line = sim_->NextLine(20000); !line.empty() && steps < 3; line = sim_->NextLine(20000)) {
    if (line == "frame MID_WRITE_MEMORY 7") ++steps;
  }
  ASSERT_EQ(steps, 3) << "the write had begun";
  sim_->Stop();  // the port goes and the pty closes under the program, as a pulled cable does
  EXPECT_EQ(write.Wait(20000), 1) << write.output();
  EXPECT_NE(write.output().find("the receiver went away during the command"), std::string::npos) << write.output();
  EXPECT_EQ(write.output().find(" Succeeded "), std::string::npos) << write.output();
}

}  // namespace
}  // namespace roamsync
