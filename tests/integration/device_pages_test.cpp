// Settings, user name and speed histories against the simulator, through the real rsx where
// the companion tool is used: the trimming and the check of a user name, the bytes kept of the
// speed replies, and the clearing that stops after a failed first step.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/scripted_ui.h"
#include "support/sim_process.h"
#include "navdata/download.h"
#include "tools/about.h"
#include "tools/conversions.h"
#include "tools/device_pages.h"

namespace roamsync {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedUi;
using testing::SimProcess;
using testing::TempFolder;

// Restarts a simulator on COM5 per test or case and drives the device pages through a scripted UI.
// The members are initialised in declaration order, and session_ reads rx_ and ports_, so both
// must stay declared above it.
class DevicePages : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> args) {
    args.insert(args.begin(), {"--seed", "1"});
    // The old simulator is destroyed first, so it lets go of COM5 before the new one takes the
    // same port.
    sim_.reset();
    sim_ = std::make_unique<SimProcess>(ports_.path(), 5, args);
    // A failed ASSERT here returns only from Start, so callers wrap Start in
    // ASSERT_NO_FATAL_FAILURE to stop the test.
    ASSERT_TRUE(sim_->ok());
    // Set in this process's environment so that the rsx child processes inherit it.
    setenv("ROAMSYNC_PORTS", ports_.path().c_str(), 1);  // where rsx finds COM5
    session_.port_text = "COM5";
    tool_.startup_directory = start_.path();
    tool_.tool = ROAMSYNC_RSX_PATH;
  }
  // Needs a whole log line to match exactly; a partial line does not count.
  bool Logged(const std::string& line) const { return std::find(ui_.log.begin(), ui_.log.end(), line) != ui_.log.end(); }
  // Any log line beginning "rsx " counts as one run of the companion tool.
  bool ToolRan() const {
    return std::any_of(ui_.log.begin(), ui_.log.end(), [](const std::string& l) { return l.starts_with("rsx "); });
  }

  TempFolder ports_, start_, out_;
  std::unique_ptr<SimProcess> sim_;
  FrameReceiver rx_;
  DeviceSession session_{rx_, PortMap{ports_.path(), ""}};
  ToolContext tool_;
  ScriptedUi ui_;
};

TEST_F(DevicePages, UserNamesAreTrimmedCheckedAndReadBack) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  struct Case {
    const char* typed;
    bool sent;
    const char* on_receiver;  // read back afterwards
  } cases[] = {
      {"  JOHN  DOE  ", true, "JOHN  DOE"},  // the ends go, the inner blanks stay
      {"A_B", false, "JOHN  DOE"},
      {"ABCDEFGHIJKLMN", false, "JOHN  DOE"},  // 14 letters
      {"   ", false, "JOHN  DOE"},             // no name: it could not be told from a failed read
      {"abcdefghijklm", true, "abcdefghijklm"},
  };
  // The cases depend on their order. Each refused name must leave "JOHN  DOE", which the first
  // case wrote, and 13 letters pass where 14 are refused.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    ui_.log.clear();
    ui_.messages.clear();
    const PageOutcome outcome = WriteUserName(tool_, session_, ui_, c.typed);
    EXPECT_EQ(outcome, c.sent ? PageOutcome::kDone : PageOutcome::kRefused);
    EXPECT_EQ(ToolRan(), c.sent) << "an invalid name is never sent";
    EXPECT_EQ(ui_.messages, c.sent ? std::vector<std::string>{} : std::vector<std::string>{"Invalid username"});
    std::string name;
    EXPECT_EQ(ReadUserName(tool_, session_, ui_, &name), PageOutcome::kDone);
    EXPECT_EQ(name, c.on_receiver);
  }
}

// Each reply keeps its length minus one byte, capped at 1023 for the first history and 511 for the
// second, and the two are added. For example, "100,100" keeps 99 + 99 = 198, "2000,0" keeps 1023,
// and "0,0" keeps nothing, so no file is made and the page fails.
TEST_F(DevicePages, SpeedRepliesKeepAllButTheirLastByteUpToTheirBuffers) {
  struct Case {
    const char* lengths;
    const char* fault;
    std::uintmax_t kept;  // 0: no file
  } cases[] = {
      {"100,0", nullptr, 99}, {"2000,0", nullptr, 1023}, {"0,2000", nullptr, 511}, {"100,100", nullptr, 198},
      {"0,0", nullptr, 0},
      // One history lost, or late enough to answer the next request: neither is half a file.
      {"100,100", "drop:MID_READ_SPEEDS_2:1", 0}, {"600,50", "delay:MID_READ_SPEEDS_1:1:1500", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lengths) + " " + (c.fault ? c.fault : ""));
    std::vector<std::string> args = {"--speeds-length", c.lengths};
    if (c.fault) args.insert(args.end(), {"--fault", c.fault});
    // A fresh simulator per case, because the reply lengths and the fault are simulator arguments.
    ASSERT_NO_FATAL_FAILURE(Start(args));
    // This local folder shadows the fixture's out_, so every case starts with an empty folder and
    // counts only its own file.
    TempFolder out;
    ui_.viewed.clear();
    const PageOutcome outcome = ReadSpeeds(session_, ui_, out.path() + "/");
    EXPECT_EQ(outcome, c.kept ? PageOutcome::kDone : PageOutcome::kFailed);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(out.path())) files.push_back(e.path());
    ASSERT_EQ(files.size(), c.kept ? 1u : 0u) << "no bytes, no file";
    if (c.kept) {
      EXPECT_EQ(fs::file_size(files[0]), c.kept);
      EXPECT_TRUE(files[0].string().ends_with("_trp.spd"));
      EXPECT_EQ(ui_.viewed, std::vector<std::string>{files[0].string()}) << "shown once written";
    }
  }
}

TEST_F(DevicePages, ClearingStopsAfterAFailedFirstStep) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  // A stand-in that refuses SPDMAX and records what it is asked.
  const std::string calls = start_.path() + "/calls";
  const std::string stand_in = start_.path() + "/rsx";
  std::ofstream(stand_in) << "#!/bin/sh\necho \"$*\" >> " << calls << "\ncase \"$*\" in *SPDMAX) exit 128;; esac\n";
  chmod(stand_in.c_str(), 0755);
  tool_.tool = stand_in;
  EXPECT_EQ(ClearSpeeds(tool_, session_, ui_), PageOutcome::kFailed);
  std::ifstream in(calls);
  const std::string asked((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(asked, "-C 5 -D SPDMAX\n") << "SPDMAXAVG not run";
  EXPECT_EQ(ui_.log.back(), " Failed ");
}

TEST_F(DevicePages, SettingsGoToATaggedFileAndBack) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  const std::string folder = out_.path() + "/";
  ASSERT_EQ(ReadSettings(tool_, session_, ui_, folder), PageOutcome::kDone);
  std::string file;
  // The last entry is kept; the folder is expected to hold only the settings file written just
  // before.
  for (const auto& e : fs::directory_iterator(out_.path())) file = e.path().string();
  ASSERT_TRUE(file.ends_with(".set"));
  EXPECT_TRUE(Logged(file + " Create"));
  EXPECT_EQ(WriteSettings(tool_, session_, ui_, folder, file), PageOutcome::kDone);
  EXPECT_EQ(ui_.log.back(), file);
}


// The "Misc" conversions on real files: a raw download's track and waypoint images, renamed as
// the receiver names them, come out as the download's own OziExplorer files say.
class MiscConversions : public DevicePages {
 protected:
  // Drops the first header lines and keeps the rest; min makes a file shorter than its header give
  // an empty list instead of an invalid range.
  static std::vector<std::string> Lines(const fs::path& path, std::size_t header) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(header, lines.size())), lines.end()};
  }
  // Each call is a full download into the same out_ folder. The search is recursive, and the first
  // file whose path ends in the suffix is returned, or an empty string if none does.
  std::string Download(TextFormat format, const std::string& suffix) {
    DownloadOptions options;
    options.waypoints = true;
    options.routes = false;
    options.track = true;
    options.format = format;
    options.outputs = {false, false, false, true, true};
    options.output_folder = out_.path() + "/";
    SequenceCounter counter;
    EXPECT_EQ(ReadCommand(session_, ui_, options, counter).result, DownloadResult::kDone);
    for (const auto& e : fs::recursive_directory_iterator(out_.path())) {
      if (e.path().string().ends_with(suffix)) return e.path().string();
    }
    return {};
  }
  LoggerOptions Outputs(OutputChoices outputs) const { return {out_.path() + "/", outputs}; }
};

TEST_F(MiscConversions, ImagesBecomeTheDownloadsOwnLines) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  // Two raw downloads and two OziExplorer downloads of the same seeded receiver; the Ozi files
  // serve as the expected text.
  const std::string track = Download(TextFormat::kRaw, ".BTK");
  const std::string waypoints = Download(TextFormat::kRaw, ".BWP");
  const std::string plt = Download(TextFormat::kOzi, ".PLT");
  const std::string wpt = Download(TextFormat::kOzi, ".WPT");
  fs::copy_file(track, out_.path() + "/r_TRK.bin");
  fs::copy_file(waypoints, out_.path() + "/r_WPT.bin");

  ui_.log.clear();
  ASSERT_EQ(ConvertTrackImage(tool_, session_, ui_, Outputs({false, true, false, true, false}), out_.path() + "/r_TRK.bin"),
            LoggerOutcome::kDone);
  // Six header lines of the PLT files, and four of the WPT files below, are skipped, so only the
  // point lines are compared.
  EXPECT_EQ(Lines(out_.path() + "/r_TRK.plt", 6), Lines(plt, 6)) << "the same point lines";
  EXPECT_EQ(std::vector<std::string>(ui_.log.end() - 3, ui_.log.end()),
            (std::vector<std::string>{out_.path() + "/r_TRK.plt", out_.path() + "/r_TRK.gpx", " File   Create"}));
  const std::string gpx = [&] {
    std::ifstream in(out_.path() + "/r_TRK.gpx");
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }();
  std::size_t points = 0;
  // Searching again from at + 1 moves past the match just found, so each "<trkpt" is counted once.
  for (std::size_t at = gpx.find("<trkpt"); at != std::string::npos; at = gpx.find("<trkpt", at + 1)) ++points;
  EXPECT_EQ(points, Lines(plt, 6).size()) << "gpsbabel's copy holds every point";

  // Without GPX the waypoint conversion lists its files and says nothing more.
  ui_.log.clear();
  ASSERT_EQ(ConvertWaypointImage(tool_, session_, ui_, Outputs({false, false, true, false, true}), out_.path() + "/r_WPT.bin"),
            LoggerOutcome::kDone);
  EXPECT_EQ(Lines(out_.path() + "/r_WPT.wpt", 4), Lines(wpt, 4)) << "the same waypoint lines";
  EXPECT_EQ(std::vector<std::string>(ui_.log.end() - 2, ui_.log.end()),
            (std::vector<std::string>{out_.path() + "/r_WPT.wpt", out_.path() + "/r_WPT.kml"}));
}

TEST_F(MiscConversions, NmeaTextGoesThroughGpsbabelOnceForEachOutput) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  DownloadOptions options;
  options.waypoints = false;
  options.routes = false;
  options.output_folder = out_.path() + "/";
  options.outputs = {true, false, false, false, false};
  SequenceCounter counter;
  // Neither waypoints nor routes are read, and only the first output is chosen, so the folder
  // should hold an .NMEA file for the conversion to copy.
  ASSERT_EQ(ReadCommand(session_, ui_, options, counter).result, DownloadResult::kDone);
  std::string nmea;
  for (const auto& e : fs::recursive_directory_iterator(out_.path())) {
    if (e.path().extension() == ".NMEA") nmea = e.path().string();
  }
  ASSERT_FALSE(nmea.empty());
  const std::string text = out_.path() + "/a.txt";
  fs::copy_file(nmea, text);
  ui_.log.clear();
  ASSERT_EQ(ConvertCardLogOrNmea(tool_, session_, ui_, Outputs({false, true, false, true, false}), text),
            LoggerOutcome::kDone);
  const auto runs = std::count_if(ui_.log.begin(), ui_.log.end(), [](const std::string& l) { return l.starts_with("gpsbabel "); });
  // Two outputs were chosen, so gpsbabel must run twice, once for each.
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(std::vector<std::string>(ui_.log.end() - 3, ui_.log.end()),
            (std::vector<std::string>{out_.path() + "/a.plt", out_.path() + "/a.gpx", " File   Create"}));
  // NMEA text without a fix: gpsbabel writes a copy without points, which is no copy.
  const std::string empty = out_.path() + "/e.nmea";
  std::ofstream(empty) << "$GPTXT,hello*00\r\n";
  ui_.log.clear();
  // A copy without points counts as not made, so the whole conversion fails and none of the three
  // files may remain.
  EXPECT_EQ(ConvertCardLogOrNmea(tool_, session_, ui_, Outputs({false, true, true, true, false}), empty),
            LoggerOutcome::kFailed);
  for (const char* suffix : {".gpx", ".kml", ".plt"}) EXPECT_FALSE(fs::exists(out_.path() + "/e" + suffix)) << suffix;
  // A converter that fails (it cannot read a folder) is said, and nothing is listed or left.
  const std::string broken = out_.path() + "/b.nmea";
  // A folder under a file name makes the converter fail to read its input.
  fs::create_directory(broken);
  ui_.log.clear();
  EXPECT_EQ(ConvertCardLogOrNmea(tool_, session_, ui_, Outputs({false, true, false, false, false}), broken),
            LoggerOutcome::kFailed);
  EXPECT_FALSE(fs::exists(out_.path() + "/b.gpx"));
  EXPECT_EQ(ui_.log.back(), " Failed ");
  EXPECT_TRUE(std::any_of(ui_.log.begin(), ui_.log.end(), [&](const std::string& l) {
    // The failure line must name the exit status and the GPX file it left unmade.
    return l.starts_with("gpsbabel ended with exit status") && l.ends_with(out_.path() + "/b.gpx not made");
  })) << ::testing::PrintToString(ui_.log);
}

TEST_F(DevicePages, ViewingAndAbout) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  ViewLoggedFile(ui_, out_.path() + "/none.plt");
  // A missing file only yields a message with the path in brackets; nothing is passed to the
  // viewer.
  EXPECT_EQ(ui_.messages.back(), "File does not exist![" + out_.path() + "/none.plt]");
  std::ofstream(out_.path() + "/there.kml") << "k";
  ViewLoggedFile(ui_, out_.path() + "/there.kml");
  EXPECT_EQ(ui_.viewed, std::vector<std::string>{out_.path() + "/there.kml"});

  // Before any receiver answered; the tool is asked once; the access code anywhere in the prefix.
  EXPECT_TRUE(AboutCommand(tool_, session_, ui_, "x61830427y"));
  EXPECT_EQ(ui_.messages.back(), "ROAMSYNCII:V2.50(R0826E)\nRSX:1.0.0\nFW:0000");
  EXPECT_FALSE(AboutCommand(tool_, session_, ui_, "GPSTrip_"));
  // Two About calls ran, but "rsx -V " appears once, so the tool's answer is reused on the second
  // call.
  EXPECT_EQ(std::count(ui_.log.begin(), ui_.log.end(), "rsx -V "), 1);
}

}  // namespace
}  // namespace roamsync
