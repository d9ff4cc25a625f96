// roamsync read stopped by a signal while the track is on the wire, as Ctrl-C in a terminal, a
// closed terminal or a shutdown would: it ends at the next step with 128 + the signal, leaves
// no track file and no temporary file, and the port is free again at once.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "support/program_run.h"
#include "support/sim_process.h"

namespace roamsync {
namespace {

namespace fs = std::filesystem;
using testing::ProgramOptions;
using testing::RunningProgram;
using testing::SimProcess;
using testing::TempFolder;

// Each case sends one signal while the track is being read and expects the shell convention of 128
// plus the signal number as the exit status: SIGINT is 2, giving 130; SIGTERM is 15, giving 143;
// SIGHUP is 1, giving 129.
TEST(InterruptedRead, StopsAtTheNextStepAndFreesThePort) {
  struct Case {
    const char* legend;
    int signal_number;
    int exit_status;
  } cases[] = {
      {"Ctrl-C", SIGINT, 130},
      {"a polite kill", SIGTERM, 143},
      {"the terminal closed", SIGHUP, 129},
  };
  // Each case gets its own folders, simulator and run, so a file one signal leaves behind cannot
  // hide or fail another case.
  for (const auto& c : cases) {
    TempFolder ports, out;
    SimProcess sim(ports.path(), 5, {"--seed", "1", "--baud-pacing"});
    ASSERT_TRUE(sim.ok());
    ProgramOptions options;
    options.environment["ROAMSYNC_PORTS"] = ports.path();
    RunningProgram read({ROAMSYNC_CLI_PATH, "--port", "COM5", "read", "--out", out.path(), "--yes"}, options);
    // The loop has no timeout of its own. It spins until the program prints "Write Track" or ends.
    while (!read.Finished() && read.output().find("Write Track") == std::string::npos) {
    }
    // If the read had already ended, the signal would reach nothing and every check below would be
    // meaningless, so the case stops here.
    ASSERT_FALSE(read.Finished()) << c.legend << ": the read ended before its track\n" << read.output();
    std::this_thread::sleep_for(std::chrono::seconds(1));  // a 16 KiB step is on the wire now
    const auto sent = std::chrono::steady_clock::now();
    read.Signal(c.signal_number);
    EXPECT_EQ(read.Wait(10000), c.exit_status) << c.legend << "\n" << read.output();
    // The time runs from just before the signal to the end time that RunningProgram recorded, not
    // to when Wait returned.
    const double seconds = std::chrono::duration<double>(read.ended() - sent).count();
    EXPECT_LT(seconds, 2.0) << c.legend << ": within one track step and the close";
    EXPECT_NE(read.output().find(" Failed (cancelled)"), std::string::npos) << c.legend << "\n" << read.output();
    // The whole output tree is searched. Any .PLT or .NMEA file, or any name containing ".part-",
    // counts as left behind.
    for (const auto& e : fs::recursive_directory_iterator(out.path())) {
      const std::string name = e.path().filename().string();
      EXPECT_FALSE(name.ends_with(".PLT") || name.ends_with(".NMEA") || name.find(".part-") != std::string::npos)
          << c.legend << ": " << name << " was left";
    }
    // A second program on the same COM5 and the same ROAMSYNC_PORTS folder. An exit status of 0
    // within 20 s shows that the interrupted run released the port.
    RunningProgram info({ROAMSYNC_CLI_PATH, "--port", "COM5", "info"}, options);
    EXPECT_EQ(info.Wait(20000), 0) << c.legend << ": the port and the receiver are ready again\n" << info.output();
  }
}

TEST(InterruptedRead, StopsASlowConverterAndKeepsItsInput) {
  TempFolder ports, out, fake;
  const std::string converter = fake.path() + "/gpsbabel";
  std::ofstream(converter) << "#!/bin/sh\nsleep 30\n";
  // Without the execute bit, the search along PATH would not run the script.
  fs::permissions(converter, fs::perms::owner_all);
  SimProcess sim(ports.path(), 5, {"--seed", "1"});
  ASSERT_TRUE(sim.ok());
  ProgramOptions options;
  options.environment["ROAMSYNC_PORTS"] = ports.path();
  // The fake folder goes first on PATH, so its gpsbabel is found before any installed one.
  options.environment["PATH"] = fake.path() + ":" + std::getenv("PATH");
  RunningProgram read({ROAMSYNC_CLI_PATH, "--port", "COM5", "read", "--out", out.path(), "--waypoints", "--yes",
                       "--outputs", "gpx"},
                      options);
  // The read names the _WPT.gpx file once the conversion of the waypoints has begun. Like the loop
  // above, this one has no timeout.
  while (!read.Finished() && read.output().find("_WPT.gpx") == std::string::npos) {
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the converter is running
  const auto sent = std::chrono::steady_clock::now();
  read.Signal(SIGINT);
  EXPECT_EQ(read.Wait(10000), 130) << read.output();
  EXPECT_LT(std::chrono::duration<double>(read.ended() - sent).count(), 2.0) << "not after the converter's 30 s";
  EXPECT_NE(read.output().find("was stopped: the command was cancelled"), std::string::npos) << read.output();
  std::vector<std::string> left;
  for (const auto& e : fs::recursive_directory_iterator(out.path())) {
    if (e.is_regular_file()) left.push_back(e.path().filename().string());
  }
  // Only regular files are listed. Exactly one must remain: the waypoint file, with no GPX and no
  // partial file next to it.
  EXPECT_EQ(left, std::vector<std::string>{"N00012345_001.WPT"}) << "the data file stays when its copy was not made";
}

}  // namespace
}  // namespace roamsync
