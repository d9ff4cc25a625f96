// The companion-tool runner with small stand-in tools (shell scripts written by the tests): exit
// codes, the time limit, the capture, the redirection file, the gauge, argument vectors, and the
// logger's download, join and conversion as they use the runner.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "support/program_run.h"
#include "support/scripted_ui.h"
#include "support/sim_process.h"
#include "link/clock.h"
#include "tools/companion_tool.h"
#include "tools/process.h"
#include "tools/logger.h"

namespace roamsync {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedUi;
using testing::TempFolder;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class ToolRunner : public ::testing::Test {
 protected:
  // The tests expect the redirection file iRESCOM7 in the startup folder, and use the fallback
  // folder under the cache only when the startup folder cannot take files.
  void SetUp() override {
    tool_.startup_directory = startup_.path();
    tool_.fallback_folder = cache_.path() + "/roamsync";
  }
  // Writes the stand-in tool: a shell script with this body.
  void StandIn(const std::string& body) {
    // Every call overwrites the same path, so each case in a loop replaces the previous script.
    const std::string path = bin_.path() + "/rsx";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // Without the execute bit the runner could not start the script; 0755 lets anyone run it.
    chmod(path.c_str(), 0755);
    tool_.tool = path;
  }
  ToolRun Run(const std::vector<std::string>& arguments, unsigned limit = 30) {
    // The text "shown" appears after the tool's name in the first log line ("rsx shown"). The
    // limit is in seconds: a limit of 1 ends a 60-second sleep.
    return RunToolCommand(tool_, ui_, arguments, "shown", limit, 7);
  }

  TempFolder startup_, cache_, bin_;
  ToolContext tool_;
  ScriptedUi ui_;
};

TEST_F(ToolRunner, ExitCodesAndWhatTheToolPrinted) {
  // Worked numbers: 300 keeps its low 8 bits, 300 & 255 = 44; a death by SIGSEGV, signal 11, is
  // reported as 128 + 11 = 139.
  struct Case {
    const char* body;
    std::uint8_t code;
    std::string output;   // ToolOutput afterwards
    bool box;             // the output shown in a box and the log
  } cases[] = {
      {"echo 'rsx stand-in'; echo 'V9.99'", 0, "rsx stand-in\nV9.99\n", false},
      {"echo 'no such file' ; exit 2", 2, "no such file\n", true},
      {"echo 'rsx: No space left on device' >&2; exit 130", 130, "rsx: No space left on device\n", true},
      {"exit 150", 150, "> iRESCOM7", false},  // nothing printed: the redirection text stays
      {"exit 300", 44, "> iRESCOM7", false},   // an exit status is cut to 8 bits
      {"kill -SEGV $$", 139, "> iRESCOM7", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    StandIn(c.body);
    // Clearing both lists makes front() and back() refer to this run only; tool_.output is not
    // cleared, so the runner must set it itself.
    ui_.messages.clear();
    ui_.log.clear();
    EXPECT_EQ(Run({}).code, c.code);
    EXPECT_EQ(tool_.output, c.output);
    EXPECT_EQ(ui_.log.front(), "rsx shown") << "the command line is logged first";
    // Only the failing runs that printed something (codes 2 and 130) raise a box; a silent failure
    // does not.
    EXPECT_EQ(ui_.messages.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(ui_.log.back(), c.output);
    }
    EXPECT_TRUE(fs::exists(startup_.path() + "/iRESCOM7")) << "the redirection file stays";
  }
}

TEST_F(ToolRunner, TheCaptureKeeps2559Bytes) {
  // 5000 'x' bytes go in; only the first 2559 count survive. Every byte is the same, so this does
  // not show which part is kept.
  StandIn("head -c 5000 /dev/zero | tr '\\0' x");
  EXPECT_EQ(Run({}).code, 0);
  EXPECT_EQ(tool_.output, std::string(2559, 'x'));
}

TEST_F(ToolRunner, ArgumentsArriveWhole) {
  StandIn("for a in \"$@\"; do printf '%s|' \"$a\"; done");
  // The last argument is empty, so the script's output ends in "||"; the fourth holds spaces,
  // quotes and a command substitution.
  const std::vector<std::string> arguments = {"-C", "3", "-L", "a b \"c\" $(touch x); -n", ""};
  EXPECT_EQ(Run(arguments).code, 0);
  EXPECT_EQ(tool_.output, "-C|3|-L|a b \"c\" $(touch x); -n||");
  // Had any shell parsed the fourth argument, touch would have made a file named x.
  EXPECT_FALSE(fs::exists(startup_.path() + "/x")) << "no shell saw the name";
}

TEST_F(ToolRunner, AToolThatKeepsRunningIsEndedAfterItsLimitAndGrace) {
  // exec replaces the shell with sleep, so the process the runner must end is the sleeper itself.
  StandIn("echo started; exec sleep 60");
  const ToolRun run = Run({}, 1);
  EXPECT_EQ(run.code, kToolTimedOut);
  EXPECT_EQ(tool_.output, "started\n") << "what it printed is still read";
  EXPECT_EQ(ui_.progress.back(), 0) << "the gauge drops after a failed run";
}

TEST_F(ToolRunner, TheGaugeRunsToItsEndAfterAGoodRun) {
  StandIn("sleep 1");
  EXPECT_EQ(Run({}, 2).code, 0);
  // The gauge's end is (limit + grace) × 10 polls. With limit 2 and a grace of 3 that would be 50.
  // A 1-second sleep finishes early, so the gauge must jump to that end after success.
  const std::uint32_t polls = (2 + kToolGraceSeconds) * 10;
  ASSERT_FALSE(ui_.progress.empty());
  EXPECT_EQ(ui_.progress.back(), polls);
  EXPECT_TRUE(std::is_sorted(ui_.progress.begin(), ui_.progress.end())) << "it only moves on";
}

TEST_F(ToolRunner, AStartupFolderThatTakesNoFilesSendsTheOutputToTheCache) {
  StandIn("echo hello");
  tool_.startup_directory = startup_.path() + "/not-there";
  // Two runs: both must send the output to the cache, yet the notice about it is logged only once.
  EXPECT_EQ(Run({}).code, 0);
  EXPECT_EQ(Run({}).code, 0);
  EXPECT_EQ(tool_.output, "hello\n");
  EXPECT_EQ(Read(tool_.fallback_folder + "/iRESCOM7"), "hello\n");
  EXPECT_EQ(std::count_if(ui_.log.begin(), ui_.log.end(), [](const std::string& l) {
              return l.find("The companion tool's output goes to") == 0;
            }),
            1) << "said once";
}

TEST_F(ToolRunner, AToolThatCannotStartGivesTheSystemsNumber) {
  tool_.tool = bin_.path() + "/missing-rsx";
  // The runner reports the system's error number when the start fails; ENOENT is 2 on Linux.
  EXPECT_EQ(Run({}).code, 2) << "ENOENT";
  EXPECT_EQ(ui_.log.back(), "rsx could not be started (No such file or directory): " + tool_.tool);
}

TEST(LeftoverTool, OnlyALeftoverOfThisUserIsEnded) {
  // A stand-in under a name no other test runs, started by this test program.
  TempFolder bin;
  const std::string name = "rsx-leftover-t";
  // A copy of sleep under a name no other test uses, so KillProcessByName can match only this
  // child.
  fs::copy_file("/bin/sleep", bin.path() + "/" + name);
  ProcessRequest request;
  request.argv = {bin.path() + "/" + name, "60"};
  auto child = StartProcess(request);
  std::string me;
  // This test program's own process name; passing it as the exception list spares leftovers whose
  // parent is this program.
  std::getline(std::ifstream("/proc/self/comm"), me);
  const auto running = [&] {
    for (const auto& e : fs::directory_iterator("/proc")) {
      std::string comm;
      std::getline(std::ifstream(e.path() / "comm"), comm);
      if (comm == name) return true;
    }
    return false;
  };
  // Waits up to 200 × 10 ms = 2 s for the child to show up in /proc.
  for (int i = 0; i < 200 && !running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(running());
  // 603 comes back both when the only match is spared and, below, when no match is left; 632 comes
  // back for an empty name.
  EXPECT_EQ(KillProcessByName(name, {me}), 603) << "the child of a running program of ours is spared";
  EXPECT_EQ(KillProcessByName(name), 0) << "a leftover is ended";
  // Waits up to 5 s; a process ended by a signal reports kSignalled.
  const ProcessResult ended = child->Wait(SystemClock().NowMs() + 5000, [] {});
  EXPECT_EQ(ended.outcome, ProcessOutcome::kSignalled);
  EXPECT_EQ(KillProcessByName(name), 603) << "none left";
  EXPECT_EQ(KillProcessByName(""), 632);
}

// The logger on the runner, with a stand-in that writes what the real tool would.
class LoggerOnStandIn : public ToolRunner {
 protected:
  void SetUp() override {
    ToolRunner::SetUp();
    options_.output_folder = out_.path() + "/";
    // Five output flags; the second and fourth are the ones ticked.
    options_.outputs = {false, true, false, true, false};  // GPX and PLT
    session_.port_text = "COM7";
  }
  TempFolder out_;
  FrameReceiver rx_;
  DeviceSession session_{rx_, PortMap{"", ""}};
  LoggerOptions options_;
};

TEST_F(LoggerOnStandIn, NoRecordsMeansFailedAtOnce) {
  StandIn("touch " + startup_.path() + "/ran");
  ui_.busy = true;  // even while busy
  // The record count was never set, so the download is refused before the script runs, leaving the
  // single " Failed " log line.
  EXPECT_EQ(DownloadLogger(tool_, session_, ui_, options_), LoggerOutcome::kRefused);
  EXPECT_EQ(ui_.log, std::vector<std::string>{" Failed "});
  EXPECT_FALSE(fs::exists(startup_.path() + "/ran"));
}

TEST_F(LoggerOnStandIn, AHeaderThatFailsStopsBeforeTheBody) {
  const std::string calls = bin_.path() + "/calls";
  // Each call appends its argument line to calls; any call containing SBPH, the header request,
  // fails with 134.
  StandIn("echo \"$*\" >> " + calls + "; case \"$*\" in *SBPH*) echo 'no receiver'; exit 134;; esac");
  session_.info.set_log_record_count(5);
  EXPECT_EQ(DownloadLogger(tool_, session_, ui_, options_), LoggerOutcome::kFailed);
  // No " -L " call means the body was never asked for after the header failed.
  EXPECT_EQ(Read(calls).find(" -L "), std::string::npos) << Read(calls);
  EXPECT_NE(Read(calls).find(" -R SBPH "), std::string::npos);
  EXPECT_EQ(ui_.messages.back(), "Error [134]:ERROR_NO_DEVICE_DETECTED");
  EXPECT_EQ(ui_.log.back(), " Failed ");
}

TEST_F(LoggerOnStandIn, ABodyThatFailsLeavesNoHeaderBehind) {
  // The header is written; the body fails half-way.
  StandIn("case \"$*\" in *SBPH*) echo header > \"$5\";; *) echo part > \"$4\"; exit 128;; esac");
  session_.info.set_log_record_count(5);
  EXPECT_EQ(DownloadLogger(tool_, session_, ui_, options_), LoggerOutcome::kFailed);
  // The failed body must take the already-written header with it, leaving the folder empty.
  EXPECT_TRUE(fs::is_empty(out_.path())) << "no header without its body";
  EXPECT_EQ(ui_.log.back(), " Failed ");
}

TEST_F(LoggerOnStandIn, AConversionListsWhatItMadeInItsOrder) {
  // -F<letters> SBP IN STEM: writes STEM.plt and STEM.gpx as the letters ask.
  StandIn("case \"$1\" in *P*) echo plt > \"$4.plt\";; esac; case \"$1\" in *G*) echo gpx > \"$4.gpx\";; esac");
  const std::string folder = out_.path() + "/log.sbp";
  fs::create_directories(folder);
  const std::string sbp = folder + "/x.SBP";
  std::ofstream(sbp) << "log";
  // A stale .kml beside the log must not be listed, since KML is not ticked.
  std::ofstream(folder + "/x.kml") << "an old one, not asked for";
  EXPECT_EQ(ConvertLogFile(tool_, session_, ui_, options_, sbp), 1);
  // The last three log lines: the files made, in the order the tool wrote them, then the closing
  // line.
  const std::vector<std::string> tail(ui_.log.end() - 3, ui_.log.end());
  EXPECT_EQ(tail, (std::vector<std::string>{folder + "/x.plt", folder + "/x.gpx", " File   Create"}));
  // The logged command line must match exactly, spacing and quotes included.
  EXPECT_NE(std::find(ui_.log.begin(), ui_.log.end(), "rsx -FGP SBP \"" + sbp + "\"  \"" + folder + "/x\" "), ui_.log.end());
  EXPECT_EQ(ConvertLogFile(tool_, session_, ui_, options_, out_.path() + "/x.txt"), 0) << "not an .sbp";
  EXPECT_EQ(ui_.log.back(), " Failed ");
}

TEST_F(LoggerOnStandIn, JoinKeepsBothUntilTheWholeIsThere) {
  const std::string header = out_.path() + "/a.sbp";
  const std::string body = out_.path() + "/a.sb1";
  std::ofstream(header) << "HEAD";
  std::ofstream(body) << "BODY-RECORDS";
  std::string why;
  // The join appends the body to the header and removes the body only once the whole is written.
  ASSERT_TRUE(JoinLogFiles(header, body, &why)) << why;
  EXPECT_EQ(Read(header), "HEADBODY-RECORDS");
  EXPECT_FALSE(fs::exists(body));
  // With the body gone the second join fails and leaves the header as it was.
  EXPECT_FALSE(JoinLogFiles(header, body, &why)) << "no body: nothing joined";
  EXPECT_EQ(Read(header), "HEADBODY-RECORDS");
}

TEST(LoggerEndToEnd, TheRealToolDownloadsJoinsAndConvertsToTheTickedOutputs) {
  // roamsync and rsx (beside it) against the simulator, as a user runs them.
  TempFolder ports, out, start;
  testing::SimProcess sim(ports.path(), 5, {"--seed", "1", "--log-records", "300"});
  ASSERT_TRUE(sim.ok());
  testing::ProgramOptions options;
  options.environment["ROAMSYNC_PORTS"] = ports.path();
  options.working_directory = start.path();
  testing::RunningProgram read({ROAMSYNC_CLI_PATH, "--port", "COM5", "logger", "read", "--out", out.path(), "--outputs",
                                "gpx,plt"},
                               options);
  // Allows up to 120000 ms, two minutes, for download, join and conversion.
  ASSERT_EQ(read.Wait(120000), 0) << read.output();
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(out.path())) names.push_back(e.path().extension().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".gpx", ".plt", ".sbp"})) << "no .sb1 after the join";
  for (const auto& e : fs::directory_iterator(out.path())) {
    if (e.path().extension() == ".sbp") {
      // For the simulator's 300 records the expected size works out to 64 + 16 + 9600 = 9680
      // bytes.
      EXPECT_EQ(fs::file_size(e.path()), 64u + 16u + 300u * 32u) << "header and body whole";
    }
  }
  EXPECT_TRUE(fs::exists(start.path() + "/iRESCOM5")) << "the tool's output beside where the program started";
  EXPECT_NE(read.output().find(" File   Create"), std::string::npos) << read.output();
}

TEST(LoggerDelete, PausesForTheReceiverToClearItsRecords) {
  TempFolder ports;
  testing::SimProcess sim(ports.path(), 5, {"--seed", "1", "--log-records", "20000", "--log-requests"});
  ASSERT_TRUE(sim.ok());
  FrameReceiver rx;
  DeviceSession session(rx, PortMap{ports.path(), ""});
  session.port_text = "COM5";
  ScriptedUi ui;
  LoggerOutcome outcome = LoggerOutcome::kFailed;
  // DeleteLogger runs on its own thread so this thread can read the simulator's request log while
  // it waits; join() makes outcome safe to read.
  std::thread command([&] { outcome = DeleteLogger(session, ui); });
  // The pause: from the delete request to the next device information request.
  using Clock = std::chrono::steady_clock;
  Clock::time_point deleted{}, asked_again{};
  // NextLine waits up to 20000 ms; an empty line ends the loop.
  for (std::string line = sim.NextLine(20000); !line.empty(); line = sim.NextLine(20000)) {
    if (line == "request MID_DELETE_LOG") deleted = Clock::now();
    // A query seen before the delete request does not count; only the first query after it closes
    // the pause.
    if (line == "request MID_QUERY_INFO" && deleted != Clock::time_point{}) {
      asked_again = Clock::now();
      break;
    }
  }
  command.join();
  EXPECT_EQ(outcome, LoggerOutcome::kDone);
  ASSERT_NE(asked_again, Clock::time_point{});
  // The pause must last at least 10010 ms.
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(asked_again - deleted).count(), 10010);
  EXPECT_EQ(session.info.log_record_count(), 0) << "read again after the pause";
  EXPECT_NE(std::find(ui.log.begin(), ui.log.end(), " Succeeded "), ui.log.end());
}

}  // namespace
}  // namespace roamsync
