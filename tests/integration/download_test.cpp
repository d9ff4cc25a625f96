// The Read command against the simulated receiver: names, contents, questions, faults.
#include "download_fixture.h"
#include "link/frame.h"

namespace roamsync {
namespace {

using testing::DownloadTest;
using testing::ScriptedUi;
using testing::TempFolder;
using Names = std::set<std::string>;

// Three runs share counter_, so their files carry 001, 002 and 003 and the counter ends at 4. Ozi
// gives ten files: the WPT, RTE and PLT, GPX and KML copies of each, and an NMEA copy of the
// track.
TEST_F(DownloadTest, EveryFileOfARunInEachFormat) {
  struct Case {
    TextFormat format;
    Names files;
  } cases[] = {
      {TextFormat::kOzi,
       {"N00012345_001.WPT", "N00012345_001_WPT.gpx", "N00012345_001_WPT.kml", "N00012345_001.RTE",
        "N00012345_001_RTE.gpx", "N00012345_001_RTE.kml", "N00012345_001.PLT", "N00012345_001_PLT.NMEA",
        "N00012345_001_PLT.gpx", "N00012345_001_PLT.kml"}},
      {TextFormat::kWaypointPlus, {"N00012345_002.WP", "N00012345_002.TK", "N00012345_002_TK.NMEA"}},
      {TextFormat::kRaw, {"N00012345_003.BWP", "N00012345_003.BRT", "N00012345_003.BTK", "N00012345_003_BTK.NMEA"}},
  };
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1"}));
  Names all;
  for (const auto& c : cases) {
    DownloadOptions options = Options();
    options.format = c.format;
    const DownloadReport report = Download(options);
    EXPECT_EQ(report.result, DownloadResult::kDone);
    Names reported;
    // Reported entries are paths, so only their file names are compared.
    for (const auto& f : report.files) reported.insert(std::filesystem::path(f).filename().string());
    EXPECT_EQ(reported, c.files) << "format " << static_cast<int>(c.format);
    all.insert(c.files.begin(), c.files.end());
  }
  // The folder must hold exactly the union of the three runs, with no temporary or extra file.
  EXPECT_EQ(FilesInDatedFolder(), all) << "nothing else is left behind";
  EXPECT_EQ(counter_.value, 4);
}

TEST_F(DownloadTest, FilesAgreeWithTheReceiversRecords) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1"}));
  DownloadOptions options = Options();
  options.outputs.gpx = options.outputs.kml = false;
  ASSERT_EQ(Download(options).result, DownloadResult::kDone);
  EXPECT_EQ(ui_.selector[static_cast<int>(Selector::kWaypoints)].size(), 40u);
  EXPECT_EQ(ui_.selector_text[static_cast<int>(Selector::kWaypoints)], "[001]HOME");
  EXPECT_EQ(ui_.selector[static_cast<int>(Selector::kRoutes)].size(), 5u);
  EXPECT_EQ(ui_.selector_text[static_cast<int>(Selector::kRoutes)], "[001]ROUTE 1");
  // The raw run takes the next number, so its image is N00012345_002.BWP, while the text files
  // read below are the first run's 001.
  options.format = TextFormat::kRaw;
  ASSERT_EQ(Download(options).result, DownloadResult::kDone);

  const auto wpt = Lines(Read(Dated("N00012345_001.WPT")));
  // Four header lines come before one line per in-use waypoint: 42 slots less 2 deleted give 44
  // lines, and the first waypoint is wpt[4].
  ASSERT_EQ(wpt.size(), 4u + 40u) << "42 slots, two of them deleted";
  EXPECT_EQ(wpt[2], "Reserved 2,Device N00012345,Total waypoints: 42");
  EXPECT_EQ(wpt[4].substr(0, 9), "  1,HOME,");
  EXPECT_NE(wpt[5].find(",-10,6,0,17,"), std::string::npos) << "the -10 ft waypoint, below sea level";
  EXPECT_TRUE(Logged("Invalid points skipped[2 pts]"));

  // Every in-use record of the raw image, read field by field, is the line of the same position.
  const std::string raw = Read(Dated("N00012345_002.BWP"));
  // The raw image keeps all 42 slots at 32 bytes each, deleted ones included, so it is 1344 bytes.
  ASSERT_EQ(raw.size(), 42u * 32u);
  int number = 1;
  std::size_t line = 4;
  // number and line advance only for records that are compared, so a skipped slot uses up neither
  // a waypoint number nor a text line.
  for (std::size_t at = 0; at < raw.size(); at += 32) {
    const auto* r = reinterpret_cast<const std::uint8_t*>(raw.data()) + at;
    // Records whose byte 31 is not 0x7E have no line in the WPT file and are skipped.
    if (r[31] != 0x7E) continue;
    std::vector<std::string> fields;
    std::stringstream columns(wpt[line++]);
    for (std::string f; std::getline(columns, f, ',');) fields.push_back(f);
    // At least 15 fields are needed because field 14, the altitude, is read.
    ASSERT_GT(fields.size(), 14u);
    EXPECT_EQ(std::stoi(fields[0]), number++);
    // The name is read from byte 4 up to its first zero byte.
    EXPECT_EQ(fields[1], std::string(reinterpret_cast<const char*>(r + 4)));
    // Coordinates are signed 32-bit values in units of 1e-7, so 123456789 gives 12.3456789; a
    // tolerance of half a unit allows for rounding of the last printed digit.
    EXPECT_NEAR(std::stod(fields[2]), static_cast<std::int32_t>(LoadU32(r + 12)) * 1e-7, 0.5e-7);
    EXPECT_NEAR(std::stod(fields[3]), static_cast<std::int32_t>(LoadU32(r + 16)) * 1e-7, 0.5e-7);
    EXPECT_EQ(std::stoi(fields[5]), r[28]) << "symbol";
    // The cast to a signed 16-bit value keeps negative heights: 0xFFF6 reads as -10, not 65526.
    EXPECT_EQ(std::stoi(fields[14]), static_cast<std::int16_t>(LoadU16(r + 20))) << "altitude, signed feet";
  }

  const auto rte = Lines(Read(Dated("N00012345_001.RTE")));
  // Route 2's header is found by its exact text, and its 20 point lines, each starting "W,  2,",
  // are counted from there on.
  const auto route2 = std::find(rte.begin(), rte.end(), "R,  2,ROUTE 2,GPS ROUTE,16711680");
  ASSERT_NE(route2, rte.end());
  EXPECT_EQ(std::count_if(route2 + 1, rte.end(), [](const std::string& l) { return l.rfind("W,  2,", 0) == 0; }), 20);
  EXPECT_NE(std::find(rte.begin(), rte.end(), "R,  4,ROUTE 4,GPS ROUTE,16711680"), rte.end());
  EXPECT_EQ(std::count_if(rte.begin(), rte.end(), [](const std::string& l) { return l.rfind("W,  4,", 0) == 0; }), 0);
  EXPECT_EQ(std::count_if(rte.begin(), rte.end(), [](const std::string& l) { return l.find("ERROR") != std::string::npos; }), 0);

  const auto plt = Lines(Read(Dated("N00012345_001.PLT")));
  ASSERT_EQ(plt.size(), 6u + 3000u) << "five header lines, the count, the points";
  EXPECT_EQ(plt[4], "0,2,255,GPS Track 0 ,0,0,2,8421376");
  EXPECT_EQ(plt[5], "3000    ");
  // Only the ends of lines are compared: the last 36 characters of the first point and the last 21
  // of the final one.
  EXPECT_EQ(plt[6].substr(plt[6].size() - 36), "40602.9930556, 28-Feb-2011, 23:50:00");
  EXPECT_EQ(plt.back().substr(plt.back().size() - 21), "01-Mar-2011, 03:59:55") << "across midnight into March";
}

TEST_F(DownloadTest, OnlyRoutesStillReadsTheWaypoints) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1"}));
  DownloadOptions options = Options();
  // With only routes asked for, the log must still show the waypoint read, and the route file
  // below must name its points without ERROR.
  options.waypoints = options.track = false;
  options.outputs.gpx = options.outputs.kml = false;
  ASSERT_EQ(Download(options).result, DownloadResult::kDone);
  EXPECT_TRUE(Logged("Read Waypoint..."));
  // With GPX and KML off and no waypoints or track asked for, the route file is the only file
  // written.
  EXPECT_EQ(FilesInDatedFolder(), Names{"N00012345_001.RTE"});
  const std::string rte = Read(Dated("N00012345_001.RTE"));
  EXPECT_NE(rte.find("W,  1,  1,"), std::string::npos);
  EXPECT_EQ(rte.find("ERROR"), std::string::npos) << "every point found among the waypoints read";
}

TEST_F(DownloadTest, RefusedOverwriteAbortsTheLaterPhases) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1"}));
  DownloadOptions options = Options();
  // Without the sequence the names carry no number, so the second run meets the first run's files
  // under the same names.
  options.auto_sequence = false;
  options.outputs.gpx = options.outputs.kml = false;
  ASSERT_EQ(Download(options).result, DownloadResult::kDone);
  const std::string track_before = Read(Dated("N00012345.PLT"));
  ASSERT_FALSE(track_before.empty());

  ui_.log.clear();
  // One scripted answer, cancel, is queued for the first overwrite question.
  ui_.answers.push_back(MessageAnswer::kCancel);
  EXPECT_EQ(Download(options).result, DownloadResult::kAborted);
  // Only one question is asked, for the waypoint file, so the run stops at the first existing
  // file.
  ASSERT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0], Dated("N00012345.WPT"));
  EXPECT_TRUE(Logged(Dated("N00012345.WPT") + "  Exist , Abort "));
  EXPECT_FALSE(Logged("Read route")) << "routes and track are not read";
  EXPECT_FALSE(Logged("Read Track"));
  // The first run's track file is left byte for byte as it was.
  EXPECT_EQ(Read(Dated("N00012345.PLT")), track_before);
  EXPECT_EQ(counter_.value, 1) << "no auto sequence, no counting";
}

// Ctrl-C at the overwrite question: the question counts as no, and the run ends as cancelled,
// not merely refused.
TEST_F(DownloadTest, ACancelAtTheOverwriteQuestionEndsTheRunAsCancelled) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1"}));
  DownloadOptions options = Options();
  options.auto_sequence = false;
  options.routes = options.track = false;
  options.outputs.gpx = options.outputs.kml = false;
  ASSERT_EQ(Download(options).result, DownloadResult::kDone);

  // This UI reports a cancel request only after the overwrite question has been shown, and it
  // answers that question with cancel.
  struct CancellingUi final : ScriptedUi {
    bool cancel = false;
    bool CancelRequested() const override { return cancel; }
    MessageAnswer ShowMessage(std::string_view text, std::string_view caption, MessageButtons buttons) override {
      cancel = true;  // the interrupt comes while the question waits
      ScriptedUi::ShowMessage(text, caption, buttons);
      return MessageAnswer::kCancel;
    }
  } ui;
  // A receiver and session of its own are needed so that the receiver asks this UI, not ui_,
  // whether to cancel. The session reaches the same simulator through ports_ as COM5.
  FrameReceiver rx(SystemClock(), ui);
  DeviceSession session(rx, PortMap{ports_.path(), ""});
  session.port_text = "COM5";
  const DownloadReport report = ReadCommand(session, ui, options, counter_);
  EXPECT_EQ(report.result, DownloadResult::kCancelled);
  EXPECT_NE(std::find(ui.log.begin(), ui.log.end(), " Failed (cancelled)"), ui.log.end());
}

TEST_F(DownloadTest, SequenceNumbersAndPrefixes) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1"}));
  // Starting at 7, the two runs below write 007 and 008.
  counter_.value = 7;
  DownloadOptions options = Options();
  options.routes = options.track = false;
  options.outputs.gpx = options.outputs.kml = false;
  options.prefix = "GPSTrip_";
  ASSERT_EQ(Download(options).result, DownloadResult::kDone);
  // A prefix ending in a space is used as it stands, with no separator added.
  options.prefix = "my trip ";
  ASSERT_EQ(Download(options).result, DownloadResult::kDone);
  EXPECT_EQ(FilesInDatedFolder(), (Names{"GPSTrip_N00012345_007.WPT", "my trip N00012345_008.WPT"}));

  struct Case {
    const char* legend;
    std::optional<std::string> prefix;
    bool any_output;
    bool any_data;
    std::string message;
  } refused[] = {
      {"forbidden character", "my:trip", true, true, "Invalid file name"},
      {"no output", std::nullopt, false, true, "No output file types selected error!\r\nPlease select file types in [Misc]."},
      {"no data", std::nullopt, true, false, "No data items selected!"},
  };
  // Each refusal is checked with a fresh UI, so its messages and log hold only this run's output.
  // An empty log shows the run stopped before any step was logged.
  for (const auto& c : refused) {
    ScriptedUi ui;
    DownloadOptions o = Options();
    o.prefix = c.prefix;
    if (!c.any_output) o.outputs = {false, false, false, false, false};
    if (!c.any_data) o.waypoints = o.routes = o.track = false;
    EXPECT_EQ(ReadCommand(session_, ui, o, counter_).result, DownloadResult::kRefused) << c.legend;
    EXPECT_EQ(ui.messages, std::vector<std::string>{c.message}) << c.legend;
    EXPECT_TRUE(ui.log.empty()) << c.legend;
  }
  // ValidateFilePrefix returns true for a prefix it rejects and false for one it accepts, and each
  // of these characters after "a" is rejected.
  for (const char c : std::string(";=+<>|\"[]\\/':*?\n\t\x01\x7f")) EXPECT_TRUE(ValidateFilePrefix(std::string("a") + c)) << c;
  // Byte strings that are not valid UTF-8 are rejected as well, while the accepted ones below
  // include multi-byte UTF-8 text.
  for (const char* bad : {"\xff", "a\xc2\x85", "\xc0\xaf", "\xe8\xb7"}) EXPECT_TRUE(ValidateFilePrefix(bad)) << "not UTF-8 text";
  for (const char* good : {"\xe8\xb7\xaf\xe7\xb7\x9a ", "caf\xc3\xa9_", "my trip (2)"}) EXPECT_FALSE(ValidateFilePrefix(good)) << good;
  DownloadOptions long_prefix = Options();
  long_prefix.prefix = std::string(kLongestPrefix, 'p');
  // RefusalOf gives no refusal at exactly kLongestPrefix characters and gives kInvalidFileName at
  // one more.
  EXPECT_EQ(RefusalOf(long_prefix), std::nullopt);
  long_prefix.prefix->push_back('p');
  EXPECT_EQ(RefusalOf(long_prefix), TextId::kInvalidFileName) << "a longer prefix would make some file name too long";
  EXPECT_FALSE(ValidateFilePrefix("GPSTrip_ 2 (b)"));
}

TEST_F(DownloadTest, TheLongestPrefixAllowedFitsEveryName) {
  // The serial number prints "%08u": the largest one takes ten digits.
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1", "--serial", "4294967295"}));
  counter_.value = 65535;  // the longest sequence number too
  DownloadOptions options = Options();
  options.prefix = std::string(kLongestPrefix, 'p');
  const DownloadReport report = Download(options);
  EXPECT_EQ(report.result, DownloadResult::kDone);
  // All ten files must be written with the longest prefix, serial and sequence number together.
  EXPECT_EQ(report.files.size(), 10u);
  // The message is streamed only when the check fails, that is when failures is not empty, so
  // front() is never called on an empty list.
  EXPECT_TRUE(report.failures.empty()) << report.failures.front();
}

TEST_F(DownloadTest, TrackReadSurvivesDropsAndCorruptionWithinItsBudget) {
  DownloadOptions options = Options();
  options.waypoints = options.routes = false;
  options.outputs = {false, false, false, true, false};
  options.auto_sequence = false;
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1"}));
  ASSERT_EQ(Download(options).result, DownloadResult::kDone);
  // The fault-free track file is kept as the reference for the faulty run.
  const std::string clean = Read(Dated("N00012345.PLT"));

  ASSERT_NO_FATAL_FAILURE(
      StartSim({"--seed", "1", "--fault", "drop:MID_READ_MEMORY:1", "--fault", "bad-checksum:MID_READ_MEMORY:3"}));
  // Without the sequence the second run writes to the same name, so the overwrite question must be
  // answered.
  ui_.answers.push_back(MessageAnswer::kOk);  // overwrite
  EXPECT_EQ(Download(options).result, DownloadResult::kDone);
  EXPECT_EQ(Read(Dated("N00012345.PLT")), clean) << "the same track, read in 512-byte steps after the first failure";
}

TEST_F(DownloadTest, IncompleteTrackIsReportedAndLeavesNoFile) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1", "--fault", "short:MID_READ_MEMORY:*"}));
  DownloadOptions options = Options();
  options.waypoints = options.routes = false;
  // Every memory reply is cut short, so no track data arrives and the run ends as
  // kTrackIncomplete.
  EXPECT_EQ(Download(options).result, DownloadResult::kTrackIncomplete);
  EXPECT_TRUE(Logged("Track: Failed to read data (0 of 96000 bytes)"));
  EXPECT_EQ(FilesInDatedFolder(), Names{}) << "no empty track file";
  // The counter goes from 1 to 2 although nothing was kept, unlike a run that never connects.
  EXPECT_EQ(counter_.value, 2) << "the sequence still advances";
}

TEST_F(DownloadTest, MoreThan8192PointsReads8192AndSaysSo) {
  // The simulator claims 9000 points, but the read stops at 8192, giving 6 header and count lines
  // plus 8192 points.
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "2", "--full", "--fault", "claim-track-points:9000"}));
  DownloadOptions options = Options();
  options.waypoints = options.routes = false;
  options.outputs = {false, false, false, true, false};
  EXPECT_EQ(Download(options).result, DownloadResult::kDone);
  EXPECT_TRUE(Logged("The receiver reports 9000 track points; the first 8192 are read."));
  EXPECT_EQ(Lines(Read(Dated("N00012345_001.PLT"))).size(), 6u + 8192u);
}

TEST_F(DownloadTest, UncreatableDataFileIsReportedAndItsExportsSkipped) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1"}));
  // A folder under the WPT's name makes the file exist for the overwrite question, yet the file
  // cannot be created.
  std::filesystem::create_directories(Dated("N00012345_001.WPT"));  // a folder where the file should go
  DownloadOptions options = Options();
  options.track = false;
  ui_.answers.push_back(MessageAnswer::kOk);  // "overwrite" what is there
  const DownloadReport report = Download(options);
  EXPECT_EQ(report.result, DownloadResult::kIncomplete) << "a file that could not be written fails the run";
  EXPECT_TRUE(Logged("File access error " + Dated("N00012345_001.WPT") + ": Is a directory"));
  EXPECT_EQ(report.failures.size(), 1u);
  const Names files = FilesInDatedFolder();
  EXPECT_EQ(files.count("N00012345_001_WPT.gpx"), 0u) << "no export of a file that is not there";
  EXPECT_EQ(files.count("N00012345_001.RTE"), 1u) << "the routes still come";
}

TEST_F(DownloadTest, DataFilesNotKeptAreDeletedOnlyAfterTheConverter) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1"}));
  DownloadOptions options = Options();
  options.routes = false;
  options.outputs = {false, true, false, false, false};  // GPX only: no WPT, no PLT kept
  EXPECT_EQ(Download(options).result, DownloadResult::kDone);
  // Neither the WPT nor the PLT remains: each data file is removed once its GPX copy is made, and
  // the copies hold all 40 waypoints and 3000 track points.
  EXPECT_EQ(FilesInDatedFolder(), (Names{"N00012345_001_WPT.gpx", "N00012345_001_PLT.gpx"}));
  const std::string wpt_gpx = Read(Dated("N00012345_001_WPT.gpx"));
  const std::string plt_gpx = Read(Dated("N00012345_001_PLT.gpx"));
  auto count = [](const std::string& text, const std::string& tag) {
    std::size_t n = 0;
    for (auto at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count(wpt_gpx, "<wpt "), 40u) << "gpsbabel read the whole file before it was deleted";
  EXPECT_EQ(count(plt_gpx, "<trkpt "), 3000u);
}

TEST_F(DownloadTest, ConvertersThatFailOrHangAreToldAndTheirInputKept) {
  // Stand-ins for gpsbabel: one that hangs, one that fails after writing half a file.
  TempFolder bin;
  const std::string hangs = bin.path() + "/hangs", fails = bin.path() + "/fails";
  // The hanging script replaces itself with a 600 s sleep, far past the 2 s limit given below.
  std::ofstream(hangs) << "#!/bin/sh\nexec sleep 600\n";
  // The failing script takes its last argument as the output path, writes an unfinished element
  // there and exits with status 2.
  std::ofstream(fails) << "#!/bin/sh\nfor a; do out=$a; done\necho '<gpx' > \"$out\"\nexit 2\n";
  for (const auto& p : {hangs, fails}) std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1"}));

  struct Case {
    const char* legend;
    std::string program;
    std::string why;
  } cases[] = {
      {"hung: stopped at the time limit, both copies together", hangs, "did not finish within 2 s and was stopped"},
      {"failing: its half-written copy is not left", fails, "ended with exit status 2"},
  };
  for (const auto& c : cases) {
    // A copy made by an earlier run stands where this run's copy would go.
    std::filesystem::create_directories(DatedFolder());
    std::ofstream(Dated("N00012345_WPT.gpx")) << "from an earlier run";
    ui_.log.clear();
    DownloadOptions options = Options();
    options.routes = options.track = false;
    options.auto_sequence = false;
    options.outputs = {false, true, true, false, false};  // GPX and KML; the WPT was not to stay
    // 2000 is the limit behind the "within 2 s" text expected in the log.
    options.converter = {c.program, 2000};
    ui_.answers.push_back(MessageAnswer::kOk);
    const DownloadReport report = Download(options);
    EXPECT_EQ(report.result, DownloadResult::kIncomplete) << c.legend;
    // Only the kept WPT is listed, because neither copy counts as made.
    EXPECT_EQ(report.files, std::vector<std::string>{Dated("N00012345.WPT")}) << c.legend << ": the input is kept, no copy listed";
    EXPECT_EQ(Read(Dated("N00012345_WPT.gpx")), "from an earlier run") << c.legend << ": an older copy is left alone";
    EXPECT_FALSE(std::filesystem::exists(Dated("N00012345_WPT.kml"))) << c.legend;
    EXPECT_EQ(report.failures.size(), 2u) << c.legend;
    EXPECT_TRUE(Logged("\"" + Dated("N00012345_WPT.gpx") + "\" not made: " + c.program + " " + c.why)) << c.legend;
    EXPECT_TRUE(Logged("\"" + Dated("N00012345.WPT") + "\" is kept: a copy could not be made from it")) << c.legend;
    std::set<std::string> left = FilesInDatedFolder();
    // Only the kept WPT and the older GPX may remain, with no temporary or half-written copy and
    // no KML.
    EXPECT_EQ(left, (Names{"N00012345.WPT", "N00012345_WPT.gpx"})) << c.legend << ": no temporary file is left";
    // Removing the kept WPT gives the next case the same starting folder as the first.
    std::filesystem::remove(Dated("N00012345.WPT"));
  }
}

TEST_F(DownloadTest, NoReceiverLeavesNothingBehind) {
  // No StartSim is called here, so nothing answers on COM5 and the connection fails.
  session_.port_text = "COM5";
  const DownloadReport report = Download(Options());
  EXPECT_EQ(report.result, DownloadResult::kConnectFailed);
  EXPECT_TRUE(report.files.empty());
  EXPECT_EQ(counter_.value, 1) << "a run that did not connect does not count";
}

}  // namespace
}  // namespace roamsync
