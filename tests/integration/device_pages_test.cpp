// Settings, user name and speed histories against the simulator, through the real rsx where
// the companion tool is used: the trimming and the check of a user name, the bytes kept of the
// speed replies, and the clearing that stops after a failed first step.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/scripted_ui.h"
#include "support/sim_process.h"
#include "tools/device_pages.h"

namespace roamsync {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedUi;
using testing::SimProcess;
using testing::TempFolder;

class DevicePages : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> args) {
    args.insert(args.begin(), {"--seed", "1"});
    sim_.reset();
    sim_ = std::make_unique<SimProcess>(ports_.path(), 5, args);
    ASSERT_TRUE(sim_->ok());
    setenv("ROAMSYNC_PORTS", ports_.path().c_str(), 1);  // where rsx finds COM5
    session_.port_text = "COM5";
    tool_.startup_directory = start_.path();
    tool_.tool = ROAMSYNC_RSX_PATH;
  }
  bool Logged(const std::string& line) const { return std::find(ui_.log.begin(), ui_.log.end(), line) != ui_.log.end(); }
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
      {"abcdefghijklm", true, "abcdefghijklm"},
  };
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

TEST_F(DevicePages, SpeedRepliesKeepAllButTheirLastByteUpToTheirBuffers) {
  struct Case {
    const char* lengths;
    std::uintmax_t kept;  // 0: no file
  } cases[] = {{"100,0", 99}, {"2000,0", 1023}, {"0,2000", 511}, {"100,100", 198}, {"0,0", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lengths);
    ASSERT_NO_FATAL_FAILURE(Start({"--speeds-length", c.lengths}));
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
  for (const auto& e : fs::directory_iterator(out_.path())) file = e.path().string();
  ASSERT_TRUE(file.ends_with(".set"));
  EXPECT_TRUE(Logged(file + " Create"));
  EXPECT_EQ(WriteSettings(tool_, session_, ui_, folder, file), PageOutcome::kDone);
  EXPECT_EQ(ui_.log.back(), file);
}

}  // namespace
}  // namespace roamsync
