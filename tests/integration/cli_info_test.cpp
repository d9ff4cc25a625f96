// The roamsync program itself, run as a user runs it, against the simulated receiver.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>
#include <sstream>

#include "link/port_settings.h"
#include "link/serial_link.h"
#include "support/program_run.h"
#include "support/sim_process.h"

namespace roamsync {
namespace {

using testing::SimProcess;
using testing::TempFolder;

// Result of one run: the exit status, or -1 when popen failed or the program did not exit
// normally, and everything the program wrote to stdout.
struct CliRun {
  int status;
  std::string out;
};

// Runs the program through the shell with ROAMSYNC_PORTS set for that one command only. The
// arguments are appended unquoted, so the shell splits them, and callers wrap paths in single
// quotes. stderr is discarded so that out holds only stdout, which lets a --json report parse with
// nothing else mixed in. The ports path must not contain a single quote.
CliRun Roamsync(const std::string& ports, const std::string& arguments) {
  const std::string command = "ROAMSYNC_PORTS='" + ports + "' " ROAMSYNC_CLI_PATH " " + arguments + " 2>/dev/null";
  CliRun run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  // fread returns 0 at end of stream or on an error, which ends the loop; exactly n bytes are
  // appended, so a short last read is kept whole.
  for (std::size_t n; (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0;) run.out.append(buffer, n);
  const int status = pclose(pipe);
  // pclose gives a wait-style status, so a program killed by a signal also yields -1 and looks the
  // same as a failed popen.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(CliInfo, JsonReportParsesBack) {
  TempFolder ports;
  // The expectations below rely on this identity: serial 4321 must come back zero-padded to eight
  // digits as "00004321", and the model keeps its trailing blank.
  SimProcess sim(ports.path(), 5, {"--seed", "1", "--model", "px16", "--serial", "4321", "--user", "ALICE"});
  ASSERT_TRUE(sim.ok());
  // With COM5 the only simulated port in the folder, auto has to settle on it, as the "port" field
  // checks.
  const CliRun run = Roamsync(ports.path(), "--port auto info --json");
  ASSERT_EQ(run.status, 0) << run.out;
  // parse throws if stdout holds anything besides the JSON document, which fails the test
  // outright.
  const auto report = nlohmann::json::parse(run.out);
  EXPECT_EQ(report["port"], "COM5");
  EXPECT_EQ(report["model"], "Roam PX16 ");
  EXPECT_EQ(report["serial"], "00004321");
  EXPECT_EQ(report["user"], "ALICE");
  EXPECT_EQ(report["firmware"], "V1.30(B1234),2A");
  EXPECT_EQ(report["waypoints"]["count"], 42);
  EXPECT_EQ(report["routes"]["percent"], 25);
  EXPECT_EQ(report["track_points"]["count"], 3000);
  EXPECT_EQ(report["track_points"]["colour"], "green");
  EXPECT_EQ(report["log_records"]["capacity"], 16384);
}

TEST(CliInfo, AFirmwareVersionNotReportedIsNotShownAsOne) {
  TempFolder ports;
  // The "*" drops every version query, not just the first, so no retry can recover a version.
  SimProcess sim(ports.path(), 5, {"--seed", "1", "--fault", "drop:MID_QUERY_VERSION:*"});
  ASSERT_TRUE(sim.ok());
  const CliRun run = Roamsync(ports.path(), "--port COM5 info");
  // The run still succeeds; the missing version is worded as not reported instead of being printed
  // as a placeholder version string.
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_NE(run.out.find("Firmware:      not reported by the receiver"), std::string::npos) << run.out;
  const CliRun json = Roamsync(ports.path(), "--port COM5 info --json");
  // In JSON the same absence must be a null, not a string.
  EXPECT_TRUE(nlohmann::json::parse(json.out)["firmware"].is_null()) << json.out;
}

TEST(CliInfo, ExitStatusTellsWhatFailed) {
  TempFolder ports;
  struct Case {
    const char* legend;
    std::vector<std::string> sim_args;
    const char* arguments;
    int status;
  } cases[] = {
      {"port not in the map", {"--seed", "1"}, "--port COM9 info", 3},
      {"no receiver answers auto", {"--fault", "drop:MID_SYNC:*"}, "--port auto info", 4},
      {"silent receiver", {"--fault", "drop:MID_SYNC:*"}, "--port COM5 info", 4},
      {"firmware update", {"--fault", "update-mode"}, "--port COM5 info", 5},
      {"unknown option", {"--seed", "1"}, "--port COM5 info --colour", 2},
      {"receiver unplugged during the handshake", {"--seed", "1", "--fault", "unplug-after:9"}, "--port COM5 info", 1},
  };
  // Each case starts its own simulator on COM5 in the same ports folder, and it is destroyed at
  // the end of the iteration before the next case starts. For example, "port not in the map" asks
  // for COM9, which has no entry in the folder, and expects 3, the same status as an absent port.
  for (const auto& c : cases) {
    SimProcess sim(ports.path(), 5, c.sim_args);
    ASSERT_TRUE(sim.ok()) << c.legend;
    EXPECT_EQ(Roamsync(ports.path(), c.arguments).status, c.status) << c.legend;
  }
}

// Arguments go through RunningProgram as a vector instead of a shell string, so an empty argument,
// a line break and the 0xff byte each reach the program as one element.
TEST(CliArguments, CheckedBeforeAnyPortIsTouched) {
  // No simulator runs: every case must be decided by the command line alone, or by the port.
  TempFolder ports;
  TempFolder out;
  // The path must still not exist after every case, because each of these runs has to fail before
  // an output folder is made.
  const std::string fresh = out.path() + "/not-yet";
  struct Case {
    const char* legend;
    std::vector<std::string> arguments;
    int status;
    // Matched as a substring of the combined output, not as the whole text.
    std::string says;  // a part of what roamsync prints
  } cases[] = {
      {"COM0", {"--port", "COM0", "info"}, 2, "--port \"COM0\" is not COM1..COM255"},
      {"COM256", {"--port", "COM256", "info"}, 2, "is not COM1..COM255"},
      {"COMx", {"--port", "COMx", "info"}, 2, "is not COM1..COM255"},
      {"empty port", {"--port", "", "info"}, 2, "is not COM1..COM255"},
      {"leading zero", {"--port", "COM09", "info"}, 2, "is not COM1..COM255"},
      {"not a port name", {"--port", "xyz9", "info"}, 2, "is not COM1..COM255"},
      {"lower case is a port name", {"--port", "com9", "info"}, 3, "Failed to open COM port COM9: no such port"},
      {"unknown output, no receiver", {"--port", "auto", "read", "--out", fresh, "--outputs", "gpx,svg"}, 2,
       "unknown output \"svg\""},
      {"unknown format", {"--port", "COM5", "read", "--out", fresh, "--format", "gpx"}, 2, "unknown format \"gpx\""},
      {"empty output folder", {"--port", "COM5", "read", "--out", ""}, 2, "--out needs a folder"},
      {"forbidden prefix, before probing", {"--port", "auto", "read", "--out", fresh, "--prefix", "a;b"}, 2,
       "--prefix holds what"},
      {"line break in the prefix", {"--port", "auto", "read", "--out", fresh, "--prefix", "a\nb"}, 2,
       "--prefix holds what"},
      {"prefix too long for a file name", {"--port", "auto", "read", "--out", fresh, "--prefix", std::string(218, 'p')}, 2,
       "--prefix is too long: at most 217 bytes"},
      {"prefix not UTF-8", {"--port", "auto", "read", "--out", fresh, "--prefix", "\xff"}, 2, "--prefix holds what"},
      {"no output named", {"--port", "auto", "read", "--out", fresh, "--outputs", ","}, 2, "--outputs names no output"},
      {"only routes, in a format without them", {"--port", "auto", "read", "--out", fresh, "--format", "wpplus", "--routes"},
       2, "nothing to read: the format wpplus has no routes"},
      {"absent port", {"--port", "COM5", "read", "--out", fresh}, 3, "Failed to open COM port COM5: no such port"},
      {"an address that is no number, before probing", {"--port", "auto", "memory", "check", "--addr", "0x4zz", "--len", "16"},
       2, "--addr \"0x4zz\" is not a number"},
      {"a length beyond 32 bits", {"--port", "auto", "memory", "read", "--addr", "0", "--len", "0x100000000", "--out", fresh},
       2, "--len \"0x100000000\" is not a number"},
      {"a range past the end of the address space", {"--port", "auto", "memory", "check", "--addr", "0xFFFFFFF0", "--len", "0x20"},
       2, "reach past the end of the address space"},
      {"a memory command without its file", {"--port", "auto", "memory", "program", "--addr", "0"}, 2, "FILE is required"},
  };
  // Worked limits from the table: COM256 is one past 255; 218 'p's is one byte over the 217
  // allowed; 0x100000000 is 2^32, one past the largest 32-bit value; and 0xFFFFFFF0 + 0x20 =
  // 0x100000010 ends past 2^32.
  for (const auto& c : cases) {
    std::vector<std::string> argv = {ROAMSYNC_CLI_PATH};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    testing::ProgramOptions options;
    options.environment["ROAMSYNC_PORTS"] = ports.path();
    testing::RunningProgram run(argv, options);
    // The output is added to both failure messages so a wrong status shows what was printed.
    EXPECT_EQ(run.Wait(30000), c.status) << c.legend << "\n" << run.output();
    EXPECT_NE(run.output().find(c.says), std::string::npos) << c.legend << "\n" << run.output();
  }
  // Checked once after all cases, so any case that made the folder fails the test here.
  EXPECT_FALSE(std::filesystem::exists(fresh)) << "the output folder is made only when a download gets that far";
}

// With the only port already open, auto must report the port as busy with status 3, not fall
// through to "no receiver answers" with status 4.
TEST(CliArguments, AutoWithTheOnlyPortBusySaysSo) {
  TempFolder ports;
  SimProcess sim(ports.path(), 5, {"--seed", "1"});
  ASSERT_TRUE(sim.ok());
  // The holder keeps the port open until the end of the test, which lasts past the whole run
  // below.
  auto holder = SerialLink::Open(sim.port_link(), kReceiverPortDefinition);  // another program holds it
  ASSERT_NE(holder, nullptr);
  testing::ProgramOptions options;
  options.environment["ROAMSYNC_PORTS"] = ports.path();
  testing::RunningProgram run({ROAMSYNC_CLI_PATH, "--port", "auto", "info"}, options);
  EXPECT_EQ(run.Wait(30000), 3) << run.output();
  EXPECT_NE(run.output().find("Failed to open COM port COM5: busy: another program holds the port"), std::string::npos)
      << run.output();
}

TEST(CliPorts, ListsDisplayNameAndDevicePath) {
  TempFolder ports;
  SimProcess sim(ports.path(), 12, {"--empty"});
  ASSERT_TRUE(sim.ok());
  // The exact line format is "COM 12", two blanks, then the device path the simulator made, with
  // nothing else printed.
  EXPECT_EQ(Roamsync(ports.path(), "ports").out, "COM 12  " + sim.port_link() + "\n");
}

}  // namespace
}  // namespace roamsync

namespace roamsync {
namespace {

TEST(CliRead, DownloadsAndListsEveryFile) {
  TempFolder ports;
  TempFolder out;
  SimProcess sim(ports.path(), 5, {"--seed", "1"});
  ASSERT_TRUE(sim.ok());
  // --yes answers the overwrite question in advance, so the first run needs no input.
  const CliRun run = Roamsync(ports.path(), "--port auto read --out '" + out.path() + "' --routes --outputs gpx,wpt --yes");
  ASSERT_EQ(run.status, 0) << run.out;
  std::set<std::string> listed;
  // The offset 7 is the length of "Files:\n"; each following line is taken as one listed path.
  std::stringstream lines(run.out.substr(run.out.find("Files:\n") + 7));
  // Only file names are compared, because the listed lines hold full paths into the temporary
  // folder.
  for (std::string line; std::getline(lines, line);) listed.insert(std::filesystem::path(line).filename().string());
  // Only routes were read, so the raw route file and its GPX copy are the only files; the wpt
  // output adds no file here.
  EXPECT_EQ(listed, (std::set<std::string>{"N00012345_001.RTE", "N00012345_001_RTE.gpx"}));

  // The same folder now holds those files, so this run meets the overwrite question and answers it
  // with --no.
  const CliRun again = Roamsync(ports.path(), "--port COM5 read --out '" + out.path() + "' --routes --outputs gpx --no");
  EXPECT_EQ(again.status, 1) << "the overwrite question answered no aborts the run";
  EXPECT_NE(again.out.find("Exist , Abort"), std::string::npos) << again.out;
  // svg is refused as a usage error with status 2 before the out folder "x" or the port is used.
  EXPECT_EQ(Roamsync(ports.path(), "--port COM5 read --out x --outputs gpx,svg").status, 2);
}

}  // namespace
}  // namespace roamsync
