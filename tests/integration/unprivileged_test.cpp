// What an ordinary user does, run as one: the test machines run as root, which opens every
// port and folder whatever its permissions, so this case drops to the user nobody (when the
// test runs as root; an ordinary user already is one).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include "support/program_run.h"
#include "support/sim_process.h"

namespace roamsync {
namespace {

namespace fs = std::filesystem;
using testing::ProgramOptions;
using testing::RunningProgram;
using testing::SimProcess;
using testing::TempFolder;

TEST(OrdinaryUser, ConnectsAgainAndAgainAndDownloads) {
  TempFolder shared;
  // World-writable, like /tmp, so the other user can make its port map and output there.
  fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit);
  const std::string user = getuid() == 0 ? "nobody" : "";
  const std::string ports = shared.path() + "/ports";
  const std::string out = shared.path() + "/out";
  {
    ProgramOptions as_user;
    if (!user.empty()) as_user.run_as = user;
    RunningProgram mkdir({"mkdir", ports}, as_user);
    ASSERT_EQ(mkdir.Wait(5000), 0) << mkdir.output();
  }
  SimProcess sim(ports, 5, {"--seed", "1"}, user);
  ASSERT_TRUE(sim.ok());

  ProgramOptions options;
  if (!user.empty()) options.run_as = user;
  options.environment = {{"ROAMSYNC_PORTS", ports}, {"HOME", shared.path()}, {"XDG_CONFIG_HOME", shared.path()}};
  // Each run opens and closes the port; the ones after the first must find it open to them.
  for (const char* run : {"first", "second"}) {
    RunningProgram info({ROAMSYNC_CLI_PATH, "--port", "COM5", "info"}, options);
    EXPECT_EQ(info.Wait(60000), 0) << run << " info\n" << info.output();
  }
  // auto probes the port, closes it and opens it again for the download.
  RunningProgram read({ROAMSYNC_CLI_PATH, "--port", "auto", "read", "--out", out, "--yes"}, options);
  ASSERT_EQ(read.Wait(120000), 0) << read.output();
  std::size_t files = 0;
  for (const auto& e : fs::recursive_directory_iterator(out)) files += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(files, 10u) << read.output();
}

TEST(OrdinaryUser, AnInterruptedRunLeavesThePortFree) {
  TempFolder shared;
  fs::permissions(shared.path(), fs::perms::all | fs::perms::sticky_bit);
  const std::string user = getuid() == 0 ? "nobody" : "";
  const std::string ports = shared.path() + "/ports";
  ProgramOptions options;
  if (!user.empty()) options.run_as = user;
  {
    RunningProgram mkdir({"mkdir", ports}, options);
    ASSERT_EQ(mkdir.Wait(5000), 0) << mkdir.output();
  }
  SimProcess sim(ports, 5, {"--seed", "1", "--baud-pacing"}, user);
  ASSERT_TRUE(sim.ok());
  options.environment = {{"ROAMSYNC_PORTS", ports}, {"HOME", shared.path()}, {"XDG_CONFIG_HOME", shared.path()}};
  for (const int signal_number : {SIGINT, SIGTERM, SIGKILL}) {
    RunningProgram read({ROAMSYNC_CLI_PATH, "--port", "COM5", "read", "--out", shared.path() + "/out", "--yes"}, options);
    // Into the download, while the port is held: the run ends without closing anything itself.
    for (int waited = 0; waited < 100 && read.output().find("Read Waypoint...") == std::string::npos; ++waited) {
      read.Finished();
    }
    read.Signal(signal_number);
    read.Wait(30000);
    RunningProgram info({ROAMSYNC_CLI_PATH, "--port", "COM5", "info"}, options);
    EXPECT_EQ(info.Wait(60000), 0) << "after signal " << signal_number << "\n" << info.output();
  }
}

}  // namespace
}  // namespace roamsync
