// Connecting and identifying against the simulated receiver, through the scripted Ui.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "device/connect.h"
#include "support/sim_process.h"
#include "support/scripted_ui.h"

namespace roamsync {
namespace {

using testing::ScriptedUi;
using testing::SimProcess;
using testing::TempFolder;

// Each test shares one temporary port folder, one FrameReceiver, one DeviceSession and one
// ScriptedUi, and reads the UI's log, messages, beeps, captions and busy flag afterwards. The
// members are built in declaration order, so ports_ and rx_ must stay above session_, which takes
// both when it is constructed.
class Session : public ::testing::Test {
 protected:
  // Starts a simulator that publishes port number 5 in ports_, which the tests reach as "COM5". A
  // failed start is only a non-fatal expectation, so the caller still gets the process. Releasing
  // the pointer ends that simulator before the next one takes the same port.
  std::unique_ptr<SimProcess> Start(std::vector<std::string> args) {
    auto sim = std::make_unique<SimProcess>(ports_.path(), 5, args);
    EXPECT_TRUE(sim->ok());
    return sim;
  }
  // Counts exact matches over the whole fixture UI log, so lines from every connect in a test are
  // included. In a loop over two models, an announcement made once per run still counts 1.
  int Count(const std::string& line) const { return static_cast<int>(std::count(ui_.log.begin(), ui_.log.end(), line)); }

  // Folder that the PortMap below resolves port names in and that each simulator publishes its
  // port into.
  TempFolder ports_;
  FrameReceiver rx_;
  // Port names are resolved through ports_ alone; the second PortMap field is given empty.
  DeviceSession session_{rx_, PortMap{ports_.path(), ""}};
  // Collects output for the whole test; tests that need one case's output alone make their own
  // ScriptedUi.
  ScriptedUi ui_;
};

// The same session_ is reused for both models, so each expectation checks values that the latest
// connect and refresh overwrote.
TEST_F(Session, IdentifiesEachModel) {
  struct Case {
    const char* model;
    Model expected;
    std::uint32_t window;
    const char* text;
  } cases[] = {{"px48", Model::kPx48, 0x400E0000, "Sprite PX48"}, {"px16", Model::kPx16, 0x400A0000, "Roam PX16 "}};
  for (const auto& c : cases) {
    // The simulator lives for one iteration and is gone before the next model starts on the same
    // port.
    auto sim = Start({"--model", c.model, "--seed", "1"});
    session_.port_text = "COM5";
    ASSERT_EQ(ConnectDevice(session_, ui_, true), ConnectResult::kConnected) << c.model;
    // busy is set by the connect and cleared only by Disconnect, as the check after Disconnect
    // confirms.
    EXPECT_TRUE(ui_.busy) << "busy until Disconnect";
    EXPECT_EQ(RefreshDeviceInfo(session_, ui_), InfoStatus::kOk);
    Disconnect(session_, ui_);
    EXPECT_FALSE(ui_.busy);
    EXPECT_EQ(session_.model, c.expected) << c.model;
    EXPECT_EQ(session_.window_base, c.window) << c.model;
    // Version, firmware, capacity, port, name, serial and log count all come from the simulator's
    // seed-1 defaults, the same for both models.
    EXPECT_EQ(session_.version_text, "V1.30(B1234),2A");
    EXPECT_EQ(session_.firmware.number, 130);
    EXPECT_EQ(session_.firmware.feature_level, 0x2A);
    EXPECT_EQ(session_.firmware.log_capacity, 16384);
    EXPECT_EQ(session_.last_port, 5);
    EXPECT_EQ(session_.device_name, "GPS Device");
    ASSERT_FALSE(ui_.device_infos.empty());
    EXPECT_EQ(ui_.device_infos.back().model, c.text);
    EXPECT_EQ(ui_.device_infos.back().serial, "00012345");
    EXPECT_EQ(ui_.device_infos.back().log_records, "240");
  }
  // Because ui_ is shared, this sees both connects in the loop and still expects one line.
  EXPECT_EQ(Count("GPS device found"), 1) << "announced once per run, however often we connect";
}

TEST_F(Session, FormatVersionDecidesUserNameAndLogCount) {
  struct Case {
    const char* version;
    std::string user;
    std::optional<std::string> log;
  } cases[] = {{"17", "unknown", std::nullopt}, {"18", "ROAMER", std::nullopt}, {"20", "ROAMER", "240"}};
  for (const auto& c : cases) {
    auto sim = Start({"--seed", "1", "--format-version", c.version});
    session_.port_text = "COM5";
    ASSERT_TRUE(Connect(session_, ui_, true));
    EXPECT_EQ(RefreshDeviceInfo(session_, ui_), InfoStatus::kOk);
    Disconnect(session_, ui_);
    // ui_ is shared across cases, so back() is the info produced by this iteration's refresh.
    EXPECT_EQ(ui_.device_infos.back().user_name, c.user) << c.version;
    EXPECT_EQ(ui_.device_infos.back().log_records, c.log) << c.version;
  }
}

// Each case gets a fresh ScriptedUi, so its log and message boxes are compared exactly. session_
// is reused, which also shows that every failure leaves it with no link.
TEST_F(Session, FailuresSayWhatWentWrong) {
  struct Case {
    const char* legend;
    std::vector<std::string> sim_args;  // empty: no simulator at all
    bool interactive;
    ConnectResult result;
    std::vector<std::string> log;
    std::vector<std::string> boxes;
  } cases[] = {
      {"nothing attached", {}, true, ConnectResult::kOpenFailed,
       {"Failed to open COM port COM5: no such port (is the receiver plugged in?)"}, {"Failed to open COM port "}},
      {"nothing attached, quietly", {}, false, ConnectResult::kOpenFailed,
       {"Failed to open COM port COM5: no such port (is the receiver plugged in?)"}, {}},
      {"firmware update", {"--fault", "update-mode"}, false, ConnectResult::kUpdateRequired,
       {"Firmware update required"}, {}},
      {"silent receiver", {"--fault", "drop:MID_SYNC:*"}, true, ConnectResult::kNoDevice,
       {"No GPS device detected!"}, {}},
      {"silent receiver, quietly", {"--fault", "drop:MID_SYNC:*"}, false, ConnectResult::kNoDevice, {}, {}},
  };
  for (const auto& c : cases) {
    std::unique_ptr<SimProcess> sim;
    // Without arguments nothing is started, so COM5 does not exist in the port folder.
    if (!c.sim_args.empty()) sim = Start(c.sim_args);
    ScriptedUi ui;
    session_.port_text = "COM5";
    EXPECT_EQ(ConnectDevice(session_, ui, c.interactive), c.result) << c.legend;
    EXPECT_EQ(ui.log, c.log) << c.legend;
    EXPECT_EQ(ui.messages, c.boxes) << c.legend;
    // Every case beeps exactly once with kBeepQuestion, the quiet ones included.
    EXPECT_EQ(ui.beeps, std::vector<unsigned>{kBeepQuestion}) << c.legend;
    EXPECT_EQ(session_.link, nullptr) << c.legend << ": the link is closed";
    EXPECT_FALSE(ui.busy) << c.legend;
  }
}

// Each case builds its own FrameReceiver and DeviceSession, so no receiver state or link carries
// over from the case before.
TEST_F(Session, LostRepliesDuringTheHandshakeAreSaid) {
  struct Case {
    const char* legend;
    std::vector<std::string> sim_args;
    ConnectResult result;
    std::string line;  // a line the log must hold
  } cases[] = {
      {"version reply lost", {"--seed", "1", "--fault", "drop:MID_QUERY_VERSION:*"}, ConnectResult::kConnected,
       "The receiver did not report its firmware version: keeping \"0000\" and a log capacity of 20480 records"},
      // 9 bytes: the acknowledgement of the first sync, then the receiver is pulled out.
      {"unplugged after the sync", {"--seed", "1", "--fault", "unplug-after:9"}, ConnectResult::kLinkLost,
       "Device unplugged[COM5]: the receiver went away during the command"},
  };
  for (const auto& c : cases) {
    FrameReceiver rx;
    DeviceSession session(rx, PortMap{ports_.path(), ""});
    session.port_text = "COM5";
    auto sim = Start(c.sim_args);
    ScriptedUi ui;
    EXPECT_EQ(ConnectDevice(session, ui, true), c.result) << c.legend;
    // Disconnect is called even after kLinkLost, and the link must end up null either way.
    Disconnect(session, ui);
    // The line may appear anywhere in the log, not only last.
    EXPECT_NE(std::find(ui.log.begin(), ui.log.end(), c.line), ui.log.end()) << c.legend;
    EXPECT_EQ(session.link, nullptr) << c.legend;
  }
}

TEST_F(Session, PortHeldByAnotherProgramFailsAtOnce) {
  auto sim = Start({"--seed", "1"});
  // flock(1) takes the same exclusive lock our serial link takes, and says so on a pipe once it
  // holds it, so the test never guesses how long that takes.
  int said[2];
  // The child writes "held" into this pipe once flock holds the lock, and the parent blocks on it.
  ASSERT_EQ(pipe(said), 0);
  const pid_t holder = fork();
  if (holder == 0) {
    setpgid(0, 0);  // its own group, so the sleep under flock ends with it
    // The child's stdout becomes the pipe's write end, so the echo under flock lands there.
    dup2(said[1], STDOUT_FILENO);
    execlp("flock", "flock", "-x", sim->port_link().c_str(), "sh", "-c", "echo held; exec sleep 30",
           static_cast<char*>(nullptr));
    // Reached only if execlp fails. With the parent's own write end closed, the read below then
    // returns 0 and the assertion fails instead of hanging.
    _exit(127);
  }
  ASSERT_GT(holder, 0);
  // Closing the parent's copy of the write end is what lets the read see end of file if the child
  // dies without writing.
  close(said[1]);
  char word[8] = {};
  ASSERT_GT(read(said[0], word, sizeof(word) - 1), 0);
  close(said[0]);
  session_.port_text = "COM5";
  EXPECT_EQ(ConnectDevice(session_, ui_, true), ConnectResult::kOpenFailed);
  EXPECT_EQ(ui_.messages, std::vector<std::string>{"Failed to open COM port "});
  EXPECT_EQ(ui_.log.back(), "Failed to open COM port COM5: busy: another program holds the port");
  // A negative pid signals the whole process group, so the sleep started under flock ends as well.
  kill(-holder, SIGTERM);
  // Reaps the child so no zombie outlives the test.
  waitpid(holder, nullptr, 0);
}

TEST_F(Session, DeviceTagWithAndWithoutAReceiver) {
  session_.port_text = "COM5";
  // With no simulator running, the tag is built from defaults: a generic user, a zero serial and a
  // date-time part.
  const DeviceTag absent = BuildDeviceTag(session_, ui_);
  EXPECT_FALSE(absent.connected);
  EXPECT_EQ(absent.tag.rfind("GPS USER_00000000_", 0), 0u) << absent.tag;
  // Only the length of the sample is compared; its date and time digits are never matched.
  EXPECT_EQ(absent.tag.size(), std::string("GPS USER_00000000_20260101_000000").size());
  EXPECT_TRUE(ui_.messages.empty()) << "the tag connection is not interactive";

  // The user name is given with spaces around it; the tag below expects them trimmed, and the
  // serial 777 zero-padded to eight digits.
  auto sim = Start({"--seed", "1", "--serial", "777", "--user", " MAP MAN "});
  const DeviceTag present = BuildDeviceTag(session_, ui_);
  EXPECT_TRUE(present.connected);
  EXPECT_EQ(present.tag.rfind("MAP MAN_00000777_", 0), 0u) << present.tag;
  // Building the tag leaves no link open on the session.
  EXPECT_EQ(session_.link, nullptr);
}

TEST_F(Session, ConnectButtonTogglesItsCaption) {
  session_.port_text = "COM5";
  bool toggle = false;
  // With no receiver, the click only shows a failure box and changes no caption.
  ConnectButtonClick(session_, ui_, toggle);
  EXPECT_EQ(ui_.messages.size(), 1u);
  EXPECT_EQ(ui_.messages[0].rfind("Roamsync connection failed!", 0), 0u);
  EXPECT_TRUE(ui_.connect_captions.empty());

  auto sim = Start({"--seed", "1"});
  // The first click after the simulator starts connects and sets toggle. The second disconnects,
  // recording kDisconnect and then kConnect.
  ConnectButtonClick(session_, ui_, toggle);
  EXPECT_TRUE(toggle);
  ConnectButtonClick(session_, ui_, toggle);
  EXPECT_EQ(ui_.connect_captions, (std::vector<TextId>{TextId::kDisconnect, TextId::kConnect}));
  EXPECT_FALSE(toggle);

  // With busy set by hand, the click must leave the captions and toggle alone.
  ui_.busy = true;
  ConnectButtonClick(session_, ui_, toggle);
  EXPECT_EQ(ui_.connect_captions.size(), 2u) << "a click while busy does nothing";
}

TEST_F(Session, QueryWithoutValidReplyClearsTheCounts) {
  struct Case {
    const char* fault;
    InfoStatus status;
    std::string line;
  } cases[] = {
      {"drop:MID_QUERY_INFO:*", InfoStatus::kNoReply, "The receiver did not send its device information."},
      {"short:MID_QUERY_INFO:*", InfoStatus::kShortRecord,
       "The receiver's device information came short (16 of 32 bytes): not used."},
  };
  for (const auto& c : cases) {
    auto sim = Start({"--seed", "1", "--fault", c.fault});
    ScriptedUi ui;
    session_.port_text = "COM5";
    // The info bytes are filled with 0x11 beforehand, so the zero and "unknown" results below show
    // that the failed query cleared them.
    session_.info.bytes.fill(0x11);
    ASSERT_TRUE(Connect(session_, ui, true)) << c.fault;
    EXPECT_EQ(RefreshDeviceInfo(session_, ui), c.status) << c.fault;
    Disconnect(session_, ui);
    EXPECT_EQ(session_.info.waypoint_count(), 0) << c.fault;
    EXPECT_EQ(session_.info.serial_number(), 0u) << c.fault;
    EXPECT_EQ(session_.info.user_name(), "unknown") << c.fault;
    EXPECT_EQ(session_.info.log_record_count(), 0) << c.fault;
    // A fresh UI per case, so an empty list shows that no display update was sent.
    EXPECT_TRUE(ui.device_infos.empty()) << c.fault << ": the display keeps its previous values";
    EXPECT_EQ(ui.log.back(), c.line) << c.fault;
  }
}

}  // namespace
}  // namespace roamsync
