// roamsync read against the simulated receiver and its faults, as a user runs it: for every
// scenario the exit status, and every file either byte for byte the file of a fault-free run
// or absent. The files the run lists are exactly the files it left. Each case prints its time.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

#include "support/program_run.h"
#include "support/sim_process.h"

namespace roamsync {
namespace {

namespace fs = std::filesystem;
using testing::ProgramOptions;
using testing::RunningProgram;
using testing::SimProcess;
using testing::TempFolder;
using Names = std::set<std::string>;

// With --no-sequence the names carry no number. These sets are the files a fault-free run writes
// for each kind of data, copies included.
const Names kWaypointFiles = {"N00012345.WPT", "N00012345_WPT.gpx", "N00012345_WPT.kml"};
const Names kRouteFiles = {"N00012345.RTE", "N00012345_RTE.gpx", "N00012345_RTE.kml"};
const Names kTrackFiles = {"N00012345.PLT", "N00012345_PLT.NMEA", "N00012345_PLT.gpx", "N00012345_PLT.kml"};
// The data files alone, without GPX or KML copies, are what stays when every copy fails.
const Names kDataFiles = {"N00012345.WPT", "N00012345.RTE", "N00012345.PLT", "N00012345_PLT.NMEA"};

// When merged into a set, a name found in more than one input appears once.
Names Union(std::initializer_list<Names> sets) {
  Names all;
  for (const auto& s : sets) all.insert(s.begin(), s.end());
  return all;
}
// All ten names of a fault-free run.
const Names kAll = Union({kWaypointFiles, kRouteFiles, kTrackFiles});

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every file under a folder, by name (the dated folder is the only one there).
std::map<std::string, fs::path> FilesUnder(const std::string& folder) {
  std::map<std::string, fs::path> files;
  std::error_code ec;
  // Files are keyed by name alone, so a name met twice keeps only the path seen last. Folders and
  // other non-regular entries are left out.
  for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
    if (e.is_regular_file()) files[e.path().filename().string()] = e.path();
  }
  return files;
}

// The names under "Files:" in what roamsync printed.
Names Listed(const std::string& output) {
  Names listed;
  // The seven characters of "Files:\n" are skipped. Each following line indented by two spaces is
  // a listed path, and the first line without that indent ends the list.
  const auto at = output.find("Files:\n");
  if (at == std::string::npos) return listed;
  std::stringstream lines(output.substr(at + 7));
  for (std::string line; std::getline(lines, line) && line.rfind("  ", 0) == 0;) {
    // Only the file name is kept, so it can be compared with the names found on disk.
    listed.insert(fs::path(line.substr(2)).filename().string());
  }
  return listed;
}

// kReal uses the converter found on the normal search path, and each other kind selects one of the
// scripts FaultMatrix installs.
enum class Converter { kReal, kFailing, kCutShort, kClosingOnly };

struct Scenario {
  const char* name;
  const char* legend;
  std::vector<std::string> sim;     // roamsync-sim arguments after the seed
  std::vector<std::string> read;    // roamsync read arguments beyond the usual
  int exit_status;
  Names present;                     // files that must be there, each as in the fault-free run
  Converter converter;
  std::optional<long> file_size_limit;
};

std::ostream& operator<<(std::ostream& out, const Scenario& s) { return out << s.name; }

// Most scenarios use the real converter and no file size limit, hence the defaults.
Scenario Case(const char* name, const char* legend, std::vector<std::string> sim, std::vector<std::string> read,
              int exit_status, Names present, Converter converter = Converter::kReal,
              std::optional<long> file_size_limit = std::nullopt) {
  return {name, legend, std::move(sim), std::move(read), exit_status, std::move(present), converter, file_size_limit};
}

struct Outcome {
  int status = -1;
  std::string output;
  double seconds = 0;
  std::optional<double> after_unplug;  // seconds from the receiver's unplug to the end
};

// Starts a simulator and runs roamsync read into out; the folder of fake programs goes first on
// the search path when given.
Outcome ReadWith(const Scenario& s, const std::string& out, const std::string& fake_bin) {
  TempFolder ports;
  // The seed comes first and the scenario's simulator arguments follow, so every scenario starts
  // from the same receiver contents as the reference run.
  std::vector<std::string> sim_args = {"--seed", "1"};
  sim_args.insert(sim_args.end(), s.sim.begin(), s.sim.end());
  SimProcess sim(ports.path(), 5, sim_args);
  EXPECT_TRUE(sim.ok()) << s.name;
  // --no-sequence gives names without a number, which matches the fixed sets above; the scenario's
  // own arguments, such as --outputs or --prefix, follow.
  std::vector<std::string> argv = {ROAMSYNC_CLI_PATH, "--port", "COM5", "read", "--out", out, "--no-sequence", "--yes"};
  argv.insert(argv.end(), s.read.begin(), s.read.end());
  ProgramOptions options;
  options.environment["ROAMSYNC_PORTS"] = ports.path();
  options.environment["GPSBABEL_FREEZE_TIME"] = "y";  // GPX and KML without the time they were made
  // Prepending the fake folder makes its gpsbabel the one found first.
  if (!fake_bin.empty()) options.environment["PATH"] = fake_bin + ":" + std::getenv("PATH");
  // The scenario's size limit, if any, applies to the roamsync run.
  options.file_size_limit = s.file_size_limit;

  Outcome run;
  const auto start = std::chrono::steady_clock::now();
  RunningProgram program(argv, options);
  std::optional<std::chrono::steady_clock::time_point> unplugged;
  // Each pass waits for a simulator line with 10 as its limit, and only the first "event
  // unplugged" line sets the unplug time.
  while (!program.Finished()) {
    if (!unplugged && sim.NextLine(10) == "event unplugged") unplugged = std::chrono::steady_clock::now();
  }
  // The program has finished by this point, so no wait is needed before reading its status.
  run.status = program.Wait(0);
  run.output = program.output();
  // Both times end at program.ended(), not at the moment the loop noticed the end.
  run.seconds = std::chrono::duration<double>(program.ended() - start).count();
  // after_unplug stays empty when no unplug line was read before the program finished.
  if (unplugged) run.after_unplug = std::chrono::duration<double>(program.ended() - *unplugged).count();
  return run;
}

// The fault-free run every case is compared with, made once per test process.
const std::map<std::string, std::string>& Reference() {
  // A static local initialised by a lambda runs the reference read once, on first use, and keeps
  // each file's contents by name.
  static const std::map<std::string, std::string> files = [] {
    std::map<std::string, std::string> read;
    TempFolder out;
    // The reference uses no fault, the default arguments and the real converter, and only its exit
    // status is checked here.
    const Outcome run = ReadWith(Case("reference", "fault-free", {}, {}, 0, kAll), out.path(), "");
    EXPECT_EQ(run.status, 0) << run.output;
    for (const auto& [name, path] : FilesUnder(out.path())) read[name] = Read(path);
    return read;
  }();
  return files;
}

class FaultMatrix : public ::testing::TestWithParam<Scenario> {
 protected:
  // Each test gets three fresh folders, each holding a script named gpsbabel, so putting one
  // folder first on the path chooses the converter's behaviour.
  void SetUp() override {
    // Stand-ins for gpsbabel, put first on the search path by the cases that need one: one that
    // fails, one that writes the start of a copy and says it succeeded.
    Install(failing_.path(), "#!/bin/sh\necho 'cannot convert' >&2\nexit 1\n");
    // The cut-short script writes an XML declaration and an unclosed opening tag, then exits 0 as
    // if it had succeeded.
    Install(cutting_.path(), "#!/bin/sh\nfor a; do out=$a; done\nprintf '<?xml version=\"1.0\"?>\\n<gpx' > \"$out\"\nexit 0\n");
    Install(closing_.path(),
            "#!/bin/sh\nfor a; do out=$a; done\ncase \"$out\" in *.gpx*) echo '</gpx>';; *) echo '</kml>';; esac > \"$out\"\n");
  }
  static void Install(const std::string& folder, const std::string& script) {
    std::ofstream(folder + "/gpsbabel") << script;
    // The script must be executable by its owner to run from the search path.
    fs::permissions(folder + "/gpsbabel", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
  }
  std::string FakeBin(Converter converter) const {
    switch (converter) {
      case Converter::kReal: return {};
      case Converter::kFailing: return failing_.path();
      case Converter::kCutShort: return cutting_.path();
      case Converter::kClosingOnly: return closing_.path();
    }
    // Reached only for a value outside the four enumerators.
    return {};
  }
  TempFolder failing_, cutting_, closing_;
};

TEST_P(FaultMatrix, Read) {
  const Scenario& s = GetParam();
  const auto& reference = Reference();
  // Every comparison below needs the ten reference files, so a short reference stops the test.
  ASSERT_EQ(reference.size(), kAll.size()) << "the fault-free run made every file";
  TempFolder out;
  // FakeBin gives an empty folder name for the real converter, which leaves the search path
  // unchanged.
  const Outcome run = ReadWith(s, out.path(), FakeBin(s.converter));
  std::cout << "[ matrix ] " << s.name << ": exit " << run.status << " in " << run.seconds << " s";
  if (run.after_unplug) std::cout << ", " << *run.after_unplug << " s after the unplug";
  std::cout << std::endl;

  EXPECT_EQ(run.status, s.exit_status) << s.legend << "\n" << run.output;
  const auto files = FilesUnder(out.path());
  Names left;
  for (const auto& [name, path] : files) left.insert(name);
  // Set equality fails on a missing file and on an extra one alike.
  EXPECT_EQ(left, s.present) << s.legend << "\n" << run.output;
  for (const auto& [name, path] : files) {
    const auto same = reference.find(name);
    if (same == reference.end()) continue;  // reported by the set comparison above
    // Plain == inside EXPECT_TRUE keeps whole file contents out of the failure message.
    EXPECT_TRUE(Read(path) == same->second) << s.legend << ": " << name << " differs from the fault-free run";
  }
  EXPECT_EQ(Listed(run.output), s.present) << s.legend << ": the list names exactly the files left";
  if (s.exit_status == 1) {
    EXPECT_NE(run.output.find("Not complete:"), std::string::npos) << s.legend << ": the last lines say what failed\n"
                                                                   << run.output;
  }
  if (run.after_unplug) {
    // Checked only when the simulator reported an unplug.
    EXPECT_LT(*run.after_unplug, 5.0) << s.legend << ": an unplug ends the command at once";
  }
}

// The scenario name becomes the test name suffix, so names must be unique and made only of
// letters, digits and underscores.
std::string NameOf(const ::testing::TestParamInfo<Scenario>& info) { return info.param.name; }

// Within their budgets: every file as in a fault-free run, exit 0.
INSTANTIATE_TEST_SUITE_P(WithinBudget, FaultMatrix, ::testing::Values(
    Case("FaultFree", "no fault", {}, {}, 0, kAll),
    Case("WaypointReplyDropped", "the second waypoint reply is lost", {"--fault", "drop:MID_READ_WAYPOINTS:2"}, {}, 0, kAll),
    Case("WaypointReplyShort", "a waypoint reply carries half its data",
         {"--fault", "short:MID_READ_WAYPOINTS:1"}, {}, 0, kAll),
    Case("WaypointReplyBadEnd", "a waypoint reply ends wrong", {"--fault", "bad-end:MID_READ_WAYPOINTS:1"}, {}, 0, kAll),
    Case("WaypointReplyLate", "a waypoint reply comes 5 s late, after its time-out",
         {"--fault", "delay:MID_READ_WAYPOINTS:2:5000"}, {}, 0, kAll),
    Case("WaypointReplyStale", "a waypoint reply carries the records of the one before",
         {"--fault", "stale:MID_READ_WAYPOINTS:2"}, {}, 0, kAll),
    Case("WaypointFalseFrameStart", "a false frame start swallows a waypoint reply",
         {"--fault", "noise-a0:MID_READ_WAYPOINTS:1:40"}, {}, 0, kAll),
    Case("MemoryReplyDropped", "the first track reply is lost; 512-byte steps follow",
         {"--fault", "drop:MID_READ_MEMORY:1"}, {}, 0, kAll),
    Case("MemoryReplyCorrupt", "a track reply fails its checksum", {"--fault", "bad-checksum:MID_READ_MEMORY:2"}, {}, 0, kAll),
    Case("MemoryReplyShort", "a track reply carries half its data", {"--fault", "short:MID_READ_MEMORY:3"}, {}, 0, kAll),
    Case("MemoryReplyLate", "a track reply comes 7 s late, after its time-out",
         {"--fault", "delay:MID_READ_MEMORY:1:7000"}, {}, 0, kAll),
    Case("MemoryReplyStale", "a track reply carries the bytes of the one before: the checksum finds it",
         {"--fault", "stale:MID_READ_MEMORY:2"}, {}, 0, kAll),
    Case("ChecksumReplyDropped", "the first checksum reply is lost", {"--fault", "drop:MID_CHECKSUM_MEMORY:1"}, {}, 0, kAll),
    Case("Noise", "20 noise bytes before every reply", {"--fault", "noise:20"}, {}, 0, kAll)),
    NameOf);

// Beyond what can be made good: the files not complete are absent, and the exit says so.
INSTANTIATE_TEST_SUITE_P(BeyondBudget, FaultMatrix, ::testing::Values(
    Case("RouteReplyDropped", "a route reply is lost (routes are not asked twice)",
         {"--fault", "drop:MID_READ_ROUTE:3"}, {}, 1, Union({kWaypointFiles, kTrackFiles})),
    Case("RouteReplyShort", "a route reply carries half its data", {"--fault", "short:MID_READ_ROUTE:2"}, {}, 1,
         Union({kWaypointFiles, kTrackFiles})),
    Case("RouteReplyLate", "a route reply comes 3 s late, after its time-out",
         {"--fault", "delay:MID_READ_ROUTE:2:3000"}, {}, 1, Union({kWaypointFiles, kTrackFiles})),
    Case("RouteReplyStale", "route replies carry the route before them", {"--fault", "stale:MID_READ_ROUTE:*"}, {}, 1,
         Union({kWaypointFiles, kTrackFiles})),
    Case("DeviceInfoLost", "the device information never comes", {"--fault", "drop:MID_QUERY_INFO:*"}, {}, 1, {}),
    Case("TrackStaysWrong", "every track reply carries the bytes of the one before",
         {"--fault", "stale:MID_READ_MEMORY:*"}, {}, 1, Union({kWaypointFiles, kRouteFiles})),
    Case("UnplugDuringWaypoints", "the receiver is pulled out while the waypoints come",
         {"--fault", "unplug-after:400"}, {}, 1, {}),
    Case("UnplugDuringTrack", "the receiver is pulled out while the track comes",
         {"--fault", "unplug-after:30000"}, {}, 1, Union({kWaypointFiles, kRouteFiles})),
    Case("EveryReplyLate", "every reply 700 ms late: nothing is taken for an answer",
         {"--fault", "delay:700"}, {}, 4, {}),
    Case("ConverterFails", "gpsbabel fails: no copies, the data files stay", {}, {}, 1, kDataFiles,
         Converter::kFailing),
    Case("ConverterFailsInputsKept", "gpsbabel fails where the data files were not to be kept: they stay",
         {}, {"--outputs", "gpx,nmea"}, 1, kDataFiles, Converter::kFailing),
    Case("ConverterCutsShort", "gpsbabel writes half a copy and exits 0", {}, {}, 1, kDataFiles, Converter::kCutShort),
    Case("ConverterWritesNoPoints", "gpsbabel writes a closing element alone and exits 0: the data files stay", {},
         {"--outputs", "gpx,kml,nmea"}, 1, kDataFiles, Converter::kClosingOnly),
    Case("DiskFullForACopy", "the disk takes 300 000 bytes: gpsbabel's track GPX is cut, the .PLT stays", {},
         {"--outputs", "gpx"}, 1,
         {"N00012345_WPT.gpx", "N00012345.RTE", "N00012345_RTE.gpx", "N00012345.PLT"}, Converter::kReal, 300000),
    Case("DiskFull", "the disk takes 64 KiB: the small files come, the track files do not", {},
         {"--outputs", "plt,wpt,nmea"}, 1, {"N00012345.WPT", "N00012345.RTE"}, Converter::kReal, 65536),
    Case("NamesTooLong", "a 250-character prefix would make every name too long: refused before the port", {},
         {"--prefix", std::string(250, 'p')}, 2, {})),
    NameOf);

// Slow: each needs its whole failure budget of time-outs.
INSTANTIATE_TEST_SUITE_P(SlowBeyondBudget, FaultMatrix, ::testing::Values(
    Case("EveryWaypointReplyLost", "no waypoint reply ever comes: five time-outs",
         {"--fault", "drop:MID_READ_WAYPOINTS:*"}, {}, 1, kTrackFiles),
    Case("EveryMemoryReplyLost", "no track reply ever comes: thirty time-outs",
         {"--fault", "drop:MID_READ_MEMORY:*"}, {}, 1, Union({kWaypointFiles, kRouteFiles}))),
    NameOf);

}  // namespace
}  // namespace roamsync
