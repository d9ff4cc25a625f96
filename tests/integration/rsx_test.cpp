// rsx, the companion tool, run as the application runs it: an argument vector, the port map in
// ROAMSYNC_PORTS, the simulated receiver behind the port. What it writes is compared with what
// the simulator holds, read over the line directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "link/command_set.h"
#include "link/frame.h"
#include "link/port_settings.h"
#include "link/serial_link.h"
#include "link/transactions.h"
#include "navdata/formats/format_table.h"
#include "navdata/formats/nmea.h"
#include "navdata/formats/ozi.h"
#include "navdata/gpsbabel_export.h"
#include "support/program_run.h"
#include "support/sim_process.h"

namespace roamsync {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using testing::ProgramOptions;
using testing::RunningProgram;
using testing::SimProcess;
using testing::TempFolder;

// Where the simulated PX48 keeps things.
constexpr std::uint32_t kWindow = 0x400E0000;
// Offsets from the window give the addresses ReadHeld reads: 14 bytes of user name, a 256-byte
// settings block, and speed histories of 1024 and 512 bytes, each history cut at its first NUL.
// The waypoint slots are read from kWindow itself.
constexpr std::uint32_t kUserName = kWindow + 0x20000;
constexpr std::uint32_t kSettings = kWindow + 0x20100;
constexpr std::uint32_t kSpeeds1 = kWindow + 0x21000;
constexpr std::uint32_t kSpeeds2 = kWindow + 0x21400;
// ReadHeld reads the track as kSeededTrack records and the log as the count its caller passes, 32
// bytes per record in both areas.
constexpr std::uint32_t kTrackArea = 0x40120000;
constexpr std::uint32_t kLogArea = 0x41100000;
// The counts the simulator seeds. With 240 log records the log area is 240 × 32 = 7680 bytes, and
// the tool reports "240 records" for it.
constexpr std::uint32_t kSeededLog = 240;
constexpr std::uint32_t kSeededTrack = 3000;
// The waypoint image covers every slot, deleted ones included: 42 × 32 = 1344 bytes.
constexpr std::uint32_t kSeededWaypointSlots = 42;
constexpr std::uint32_t kSeededWaypointsInUse = 40;  // slots 7 and 23 are deleted
// Passed to the simulator through --serial and expected in bytes 16 to 19 of a log header.
constexpr std::uint32_t kSerial = 4242;
// Expected both in the -V line for a receiver and, padded to 28 bytes, at the end of a log header.
const std::string kFirmware = "V1.30(B1234),2A";
// What -V prints with no port given, taken as the exact whole output.
const std::string kToolVersionOutput = "rsx - RoamSync companion tool\n1.0.0\n";

// The result of one run of rsx. status stays -1 only if nothing is assigned to it; Rsx always
// stores what Wait returns.
struct RsxRun {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// Lets a case run the tool in another folder or with extra environment variables.
struct RunOptions {
  std::string cwd;  // run in this folder (through env -C); empty: the test's own
  // Extra variables for the child process. ROAMSYNC_PORTS is set after these are copied in, so a
  // caller cannot override the port map.
  std::map<std::string, std::string> environment;
};

// Builds the argument vector, optionally behind /usr/bin/env -C so relative names resolve in that
// folder. It points ROAMSYNC_PORTS at the fixture's ports folder, waits with a limit of 120000 as
// passed to Wait, and keeps the merged output.
RsxRun Rsx(const std::string& ports, const std::vector<std::string>& args, const RunOptions& options = {}) {
  std::vector<std::string> argv;
  if (!options.cwd.empty()) argv = {"/usr/bin/env", "-C", options.cwd};
  argv.push_back(ROAMSYNC_RSX_PATH);
  argv.insert(argv.end(), args.begin(), args.end());
  ProgramOptions program_options;
  program_options.environment = options.environment;
  program_options.environment["ROAMSYNC_PORTS"] = ports;
  RunningProgram program(argv, program_options);
  RsxRun run;
  run.status = program.Wait(120000);
  run.output = program.output();
  return run;
}

// Joins arguments with single spaces for trace messages: {"-C", "5", "-V"} becomes "-C 5 -V". An
// empty vector gives "".
std::string Joined(const std::vector<std::string>& args) {
  std::string line;
  for (const auto& a : args) line += (line.empty() ? "" : " ") + a;
  return line;
}

// A failure says why in one line on standard error, and nothing else.
void ExpectOneErrorLine(const RsxRun& run) {
  // The merged output must hold exactly one newline. Two lines, or an empty output, fail here.
  EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
  // rfind with position 0 only matches at the very start, so this checks the output begins with
  // "rsx: ".
  EXPECT_EQ(run.output.rfind("rsx: ", 0), 0u) << run.output;
}

// Returns nullopt when the file cannot be opened, so a missing file and an empty file stay
// distinct. The speed-history test relies on this when it expects an empty string rather than
// none.
std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Opening with ofstream truncates, so an existing file is replaced whole.
void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string AsText(const Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

// Only names directly in the folder, not recursive. Tests compare snapshots of this set before and
// after a run to find exactly which files the tool created.
std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// Little-endian: U16(0x0110) gives the bytes 0x10, 0x01. U32 puts the low half first, so U32(240)
// gives 0xF0, 0, 0, 0.
std::string U16(std::uint16_t v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}
std::string U32(std::uint32_t v) {
  return U16(static_cast<std::uint16_t>(v)) + U16(static_cast<std::uint16_t>(v >> 16));
}
// text must be no longer than size. "ROAMER" padded to 14 gives its 6 letters followed by 8 NULs.
std::string Padded(const std::string& text, std::size_t size) {
  return text + std::string(size - text.size(), '\0');
}

// The files as README.md lays them out.
std::string ExpectedBody(const Bytes& records) {
  // An 8-byte magic, then version 1, a 16-byte header size and the record count (size / 32), then
  // the raw records. For 240 records the file is 16 + 7680 = 7696 bytes.
  return std::string("RSX SB1\x1A", 8) + U16(1) + U16(16) + U32(static_cast<std::uint32_t>(records.size() / 32)) +
         AsText(records);
}
// Adds up to 64 bytes: 8 + 2 + 2 + 4 + 4 + 14 + 2 + 28. This is why the tests expect a header on
// its own to be 64 bytes and a whole log to be 64 + 16 + 32 per record.
std::string ExpectedHeader(std::uint32_t records, const std::string& user) {
  return std::string("RSX SBP\x1A", 8) + U16(1) + U16(64) + U32(records) + U32(kSerial) + Padded(user, 14) + U16(20) +
         Padded(kFirmware, 28);
}
// A 16-byte lead followed by the 256-byte block, 272 bytes in all. The settings tests check for
// this size.
std::string ExpectedSettings(const Bytes& block) {
  return std::string("RSX SET\x1A", 8) + U16(1) + U16(16) + U32(256) + AsText(block);
}

// With no NUL present, the whole buffer is returned.
std::string TextUpToNul(const Bytes& bytes) {
  const auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
  return {bytes.begin(), end};
}

// The application's side of the line, for reading what the simulator holds. It takes the
// port, so it lives only between runs of rsx.
class DirectLine {
 public:
  // Opens the simulator's port with the receiver's port definition. link_ stays null if the open
  // fails, and Read then returns nothing.
  explicit DirectLine(const SimProcess& sim) : link_(SerialLink::Open(sim.port_link(), kReceiverPortDefinition)) {}
  ~DirectLine() {
    // Only an opened link is closed. Closing releases the port for the next run of rsx.
    if (link_) link_->Close();
  }
  // Copying is deleted because the object owns the open port; a copy would close it twice.
  DirectLine(const DirectLine&) = delete;
  DirectLine& operator=(const DirectLine&) = delete;

  // Reads length bytes block by block through AcknowledgedBlockRead. Each accepted reply is copied
  // into the image at its offset, and the image is then cut to the bytes actually completed. A
  // failed read therefore comes back shorter, which callers catch by asserting the size.
  Bytes Read(std::uint32_t address, std::uint32_t length) {
    Bytes image(length);
    if (!link_) return {};
    BlockReadPlan plan;
    plan.command = FindCommand(MID_READ_MEMORY);
    plan.address = address;
    plan.length = length;
    const auto done =
        AcknowledgedBlockRead(*link_, rx_, plan,
                              [&](std::uint32_t offset, std::uint32_t n, std::span<const std::uint8_t> reply) {
                                // A reply of a different length than asked for is refused, so the
                                // image never takes a partial block.
                                if (reply.size() != n) return false;
                                std::copy(reply.begin(), reply.end(), image.begin() + offset);
                                return true;
                              },
                              {});
    // done.done is the count of bytes completed; shrinking to it drops the unread tail.
    image.resize(done.done);
    return image;
  }

 private:
  std::unique_ptr<SerialLink> link_;
  // Receiver state kept across every Read on this line.
  FrameReceiver rx_;
};

// What the simulator holds, read over the line.
struct Held {
  Bytes log;
  Bytes settings;
  std::string speeds1;
  std::string speeds2;
  std::string user;
  Bytes waypoints;
  Bytes track;
};

// The DirectLine lives only inside this call, so the port is free again on return. It must not run
// while rsx holds the port. A log_records of 0 reads an empty log but still fills every other
// field.
Held ReadHeld(const SimProcess& sim, std::uint32_t log_records) {
  DirectLine line(sim);
  Held held;
  // The log is always read from its start, log_records × 32 bytes: 240 records give 7680 bytes.
  held.log = line.Read(kLogArea, log_records * 32);
  held.settings = line.Read(kSettings, 256);
  held.speeds1 = TextUpToNul(line.Read(kSpeeds1, 1024));
  held.speeds2 = TextUpToNul(line.Read(kSpeeds2, 512));
  held.user = TextUpToNul(line.Read(kUserName, 14));
  // All slots, deleted ones included, so a conversion input matches the receiver's raw memory.
  held.waypoints = line.Read(kWindow, kSeededWaypointSlots * 32);
  held.track = line.Read(kTrackArea, kSeededTrack * 32);
  return held;
}

// Points in a GPX file as gpsbabel itself reads them back: the lines of its unicsv output
// after the header.
std::optional<std::size_t> GpsbabelPoints(const std::string& gpx, bool waypoints) {
  RunningProgram program({"gpsbabel", waypoints ? "-w" : "-t", "-i", "gpx", "-f", gpx, "-o", "unicsv", "-F", "-"}, {});
  if (program.Wait(60000) != 0) return std::nullopt;
  const auto lines = static_cast<std::size_t>(std::count(program.output().begin(), program.output().end(), '\n'));
  // Lines minus the header line: 241 lines mean 240 points. No output at all counts as 0, not as
  // -1 wrapped around.
  return lines == 0 ? 0 : lines - 1;
}

// ports_ is the folder given as ROAMSYNC_PORTS, where port entries named COM<n> live. files_ is
// where every input and output of the tool goes, so its listing shows exactly what a run created.
class RsxTest : public ::testing::Test {
 protected:
  // Uses EXPECT rather than ASSERT because ASSERT cannot return a value. Callers assert ok()
  // themselves.
  std::unique_ptr<SimProcess> StartSim(int com, std::vector<std::string> args) {
    auto sim = std::make_unique<SimProcess>(ports_.path(), com, args);
    EXPECT_TRUE(sim->ok()) << "the simulator printed its ready line";
    return sim;
  }
  std::string In(const std::string& name) const { return files_.path() + "/" + name; }
  RsxRun Run(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return Rsx(ports_.path(), args, options);
  }
  // Header and body from the receiver on COM<com>, joined as the application joins them.
  std::string DownloadWholeLog(int com, const std::string& name) {
    const std::string header = In(name + ".sbp");
    const std::string body = In(name + ".sb1");
    const std::string port = std::to_string(com);
    EXPECT_EQ(Run({"-C", port, "-R", "SBPH", header}).status, 0);
    EXPECT_EQ(Run({"-C", port, "-L", body}).status, 0);
    const std::string whole = In(name + "_whole.sbp");
    WriteFile(whole, ReadFile(header).value_or("") + ReadFile(body).value_or(""));
    return whole;
  }

  TempFolder ports_;
  TempFolder files_;
};

// Rows run in order and depend on one another. Op 9 writes back the a.set op 8 made. Op 10 joins
// the a.sbp and a.sb1 from ops 2 and 1. Op 7 renames the user only after ops 2 and 3 expected
// "ROAMER", and ops 14 and 15 clear the histories after ops 5 and 6 read them.
TEST_F(RsxTest, TheSixteenOperationsAgainstTheSimulator) {
  auto sim = StartSim(5, {"--seed", "1", "--serial", std::to_string(kSerial)});
  ASSERT_TRUE(sim->ok());
  // Read before any rsx run, so the expected bytes are the seeded state.
  const Held held = ReadHeld(*sim, kSeededLog);
  ASSERT_EQ(held.log.size(), kSeededLog * 32);
  ASSERT_EQ(held.settings.size(), 256u);
  ASSERT_FALSE(held.speeds1.empty());
  ASSERT_FALSE(held.speeds2.empty());
  // Inputs of the conversions: a card log and the two memory images, from the receiver's bytes.
  WriteFile(In("card.sbn"), AsText(held.log));
  WriteFile(In("x_WPT.bin"), AsText(held.waypoints));
  WriteFile(In("x_TRK.bin"), AsText(held.track));

  struct Expected {
    std::string name;
    // Left empty where the output comes from a text writer whose exact bytes another test checks.
    std::optional<std::string> bytes;  // none: only that it is there and not empty
  };
  struct Case {
    int op;
    std::vector<std::string> args;
    std::string out;
    std::vector<Expected> files;
    // Empty in most rows. When set, it runs before the listing snapshot is taken.
    std::function<void()> before;  // makes an input from the outputs of earlier rows
  };
  const Case cases[] = {
      {1,
       {"-C", "5", "-L", In("a.sb1")},
       "Log body: 240 records written to \"" + In("a.sb1") + "\"\n",
       {{"a.sb1", ExpectedBody(held.log)}},
       {}},
      {2,
       {"-C", "5", "-R", "SBPH", In("a.sbp")},
       "Log header: 240 records on the receiver, written to \"" + In("a.sbp") + "\"\n",
       {{"a.sbp", ExpectedHeader(kSeededLog, "ROAMER")}},
       {}},
      {3, {"-C", "5", "-R", "U", "NULL"}, "User name: \"ROAMER\"\n", {}, {}},
      {4,
       {"-C", "5", "-V"},
       "rsx - RoamSync companion tool, receiver on COM5: firmware " + kFirmware + "\n1.0.0\n",
       {},
       {}},
      {5,
       {"-C", "5", "-R", "SPDB", In("a_trp.spd")},
       "Maximum speeds: " + std::to_string(held.speeds1.size()) + " bytes written to \"" + In("a_trp.spd") + "\"\n",
       {{"a_trp.spd", held.speeds1}},
       {}},
      {6,
       {"-C", "5", "-R", "SPDT", In("b_trp.spd")},
       "Maximum average speeds: " + std::to_string(held.speeds2.size()) + " bytes written to \"" + In("b_trp.spd") +
           "\"\n",
       {{"b_trp.spd", held.speeds2}},
       {}},
      {7, {"-C", "5", "-W", "U", "Max 13 chars"}, "User name written: \"Max 13 chars\"\n", {}, {}},
      {8,
       {"-C", "5", "-R", "S", In("a.set")},
       "Settings written to \"" + In("a.set") + "\"\n",
       {{"a.set", ExpectedSettings(held.settings)}},
       {}},
      {9,
       {"-C", "5", "-W", "S", In("a.set")},
       "Settings from \"" + In("a.set") + "\" written to the receiver\n",
       {},
       {}},
      {10,
       {"-FNGKPW", "SBP", In("whole.sbp"), In("log")},
       "Created \"" + In("log.nmea") + "\"\nCreated \"" + In("log.plt") + "\"\nCreated \"" + In("log.gpx") +
           "\"\nCreated \"" + In("log.kml") + "\"\n",
       {{"log.nmea", {}}, {"log.plt", {}}, {"log.gpx", {}}, {"log.kml", {}}},
       [&] { WriteFile(In("whole.sbp"), ReadFile(In("a.sbp")).value_or("") + ReadFile(In("a.sb1")).value_or("")); }},
      {11,
       {"-FNP", "SBN", In("card.sbn"), In("card")},
       "Created \"" + In("card.nmea") + "\"\nCreated \"" + In("card.plt") + "\"\n",
       {{"card.nmea", {}}, {"card.plt", {}}},
       {}},
      {12,
       {"-FGKW", "W", In("x_WPT.bin"), In("x_WPT")},
       "Created \"" + In("x_WPT.wpt") + "\"\nCreated \"" + In("x_WPT.gpx") + "\"\nCreated \"" + In("x_WPT.kml") +
           "\"\n",
       {{"x_WPT.wpt", {}}, {"x_WPT.gpx", {}}, {"x_WPT.kml", {}}},
       {}},
      {13,
       {"-FP", "T", In("x_TRK.bin"), In("x_TRK")},
       "Created \"" + In("x_TRK.plt") + "\"\n",
       {{"x_TRK.plt", {}}},
       {}},
      {14, {"-C", "5", "-D", "SPDMAX"}, "Maximum-speed history cleared\n", {}, {}},
      {15, {"-C", "5", "-D", "SPDMAXAVG"}, "Maximum-average-speed history cleared\n", {}, {}},
      {16, {"-V"}, kToolVersionOutput, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("op " + std::to_string(c.op) + ": " + Joined(c.args));
    // Running this before the snapshot keeps its file, whole.sbp, out of the set of files the
    // operation made.
    if (c.before) c.before();
    const std::set<std::string> before = Entries(files_.path());
    const RsxRun run = Run(c.args);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, c.out);
    // Names present after the run but not before are the files this run created, new ones only.
    std::set<std::string> made;
    for (const auto& name : Entries(files_.path())) {
      if (before.count(name) == 0) made.insert(name);
    }
    std::set<std::string> wanted;
    for (const auto& f : c.files) wanted.insert(f.name);
    EXPECT_EQ(made, wanted) << "the files of the operation and nothing else";
    for (const auto& f : c.files) {
      const auto bytes = ReadFile(In(f.name));
      ASSERT_TRUE(bytes.has_value()) << f.name;
      // Exact bytes where known; otherwise only that the file has content.
      if (f.bytes) {
        EXPECT_EQ(*bytes, *f.bytes) << f.name;
      } else {
        EXPECT_FALSE(bytes->empty()) << f.name;
      }
    }
  }
}

TEST_F(RsxTest, ChangesMadeByTheToolReachTheReceiver) {
  auto sim = StartSim(5, {"--seed", "2"});
  ASSERT_TRUE(sim->ok());

  // The user name: written, then read back by the tool and over the line.
  ASSERT_EQ(Run({"-C", "5", "-W", "U", "Trail 42"}).status, 0);
  // Reading the name back with the tool; "NULL" stands in the FILE position of this form.
  const RsxRun name = Run({"-C", "5", "-R", "U", "NULL"});
  EXPECT_EQ(name.status, 0);
  EXPECT_EQ(name.output, "User name: \"Trail 42\"\n");

  // The settings: read, one byte changed, written back, read again.
  ASSERT_EQ(Run({"-C", "5", "-R", "S", In("read.set")}).status, 0);
  std::string changed = ReadFile(In("read.set")).value_or("");
  // 272 = the 16-byte lead + the 256-byte block.
  ASSERT_EQ(changed.size(), 272u);
  // Flips bits of block byte 100, which sits after the 16-byte lead. XOR with a nonzero mask
  // always changes the byte, so a write that did nothing would fail the comparison below.
  changed[16 + 100] = static_cast<char>(changed[16 + 100] ^ 0x5A);
  WriteFile(In("changed.set"), changed);
  ASSERT_EQ(Run({"-C", "5", "-W", "S", In("changed.set")}).status, 0);
  ASSERT_EQ(Run({"-C", "5", "-R", "S", In("again.set")}).status, 0);
  EXPECT_EQ(ReadFile(In("again.set")), changed) << "the changed byte came back";
  {
    // A log count of 0 skips the log. The settings are compared without the file's 16-byte lead,
    // to show the change reached the simulator's memory and not just the tool's own reading.
    const Held held = ReadHeld(*sim, 0);
    EXPECT_EQ(AsText(held.settings), changed.substr(16));
    EXPECT_EQ(held.user, "Trail 42");
  }

  // The speed histories: there, cleared, then empty.
  struct Speeds {
    const char* read;
    const char* clear;
  } speeds[] = {{"SPDB", "SPDMAX"}, {"SPDT", "SPDMAXAVG"}};
  // Each pair is a read word and the clear word that empties the same history.
  for (const auto& s : speeds) {
    SCOPED_TRACE(s.read);
    ASSERT_EQ(Run({"-C", "5", "-R", s.read, In("before.spd")}).status, 0);
    EXPECT_NE(ReadFile(In("before.spd")).value_or(""), "");
    ASSERT_EQ(Run({"-C", "5", "-D", s.clear}).status, 0);
    ASSERT_EQ(Run({"-C", "5", "-R", s.read, In("after.spd")}).status, 0);
    // After a clear the read still succeeds and writes a zero-byte file. ReadFile gives "" here,
    // not nullopt.
    EXPECT_EQ(ReadFile(In("after.spd")), std::string()) << "an empty history is an empty file";
  }
}

TEST_F(RsxTest, ConversionsWriteTheFilesOfTheirLetters) {
  auto sim = StartSim(5, {"--seed", "3", "--serial", std::to_string(kSerial)});
  // A second receiver on COM6 with no log records supplies a header with nothing after it.
  auto empty_log = StartSim(6, {"--seed", "3", "--log-records", "0", "--serial", std::to_string(kSerial)});
  ASSERT_TRUE(sim->ok() && empty_log->ok());
  // Read before DownloadWholeLog so the direct line and rsx never hold COM5 at once.
  const Held held = ReadHeld(*sim, kSeededLog);
  const std::string whole = DownloadWholeLog(5, "log");
  ASSERT_EQ(Run({"-C", "6", "-R", "SBPH", In("empty.sbp")}).status, 0);
  // Exactly 64 bytes: the header alone, with no body file joined to it.
  ASSERT_EQ(ReadFile(In("empty.sbp")).value_or("").size(), 64u) << "a header alone: the receiver logged nothing";
  WriteFile(In("card.sbn"), AsText(held.log));
  WriteFile(In("x_WPT.bin"), AsText(held.waypoints));
  WriteFile(In("x_TRK.bin"), AsText(held.track));

  // suffixes sets which files a letter string must produce for each input kind. In the rows, W
  // yields nothing for a log, N and P yield nothing for a waypoint image, and a track given only W
  // writes no file yet still succeeds.
  struct Case {
    const char* legend;
    std::string kind;
    std::string input;
    std::string letters;
    std::vector<std::string> suffixes;  // of the files it must write, and no others
    Bytes records;                      // what the input holds
    // Given to OziTrackFile below, so a header's serial shows in the .plt text and headerless
    // inputs use 0.
    std::uint32_t serial;               // what its header says, 0 without one
  } cases[] = {
      {"a whole log, every letter", "SBP", whole, "NGKPW", {".nmea", ".gpx", ".kml", ".plt"}, held.log, kSerial},
      {"a header with no records", "SBP", In("empty.sbp"), "NGKP", {".nmea", ".gpx", ".kml", ".plt"}, {}, kSerial},
      {"a card log", "SBN", In("card.sbn"), "NGKPW", {".nmea", ".gpx", ".kml", ".plt"}, held.log, 0},
      {"a waypoint image, every letter", "W", In("x_WPT.bin"), "NGKPW", {".wpt", ".gpx", ".kml"}, held.waypoints, 0},
      {"a waypoint image, GPX alone", "W", In("x_WPT.bin"), "G", {".gpx"}, held.waypoints, 0},
      {"a track image", "T", In("x_TRK.bin"), "GPK", {".gpx", ".kml", ".plt"}, held.track, 0},
      {"a track image, no letter of its kind", "T", In("x_TRK.bin"), "W", {}, held.track, 0},
  };
  // Numbered stems out1, out2, ... keep each row's files apart from earlier rows.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    const std::string stem = In("out" + std::to_string(++n));
    const std::set<std::string> before = Entries(files_.path());
    const RsxRun run = Run({"-F" + c.letters, c.kind, c.input, stem});
    ASSERT_EQ(run.status, 0) << run.output;
    std::set<std::string> made;
    for (const auto& name : Entries(files_.path())) {
      if (before.count(name) == 0) made.insert(name);
    }
    std::set<std::string> wanted;
    // The snapshot holds bare names, so the expected names drop the folder part of the stem.
    for (const auto& suffix : c.suffixes) wanted.insert(fs::path(stem + suffix).filename().string());
    EXPECT_EQ(made, wanted);

    const bool waypoints = c.kind == "W";
    std::size_t points = 0;
    // Counts records whose byte 31 is 0x7E, the in-use mark the route fixture in the refusal test
    // also sets. Every input kind is counted the same way, so deleted waypoint slots are left out.
    for (std::size_t at = 0; at < c.records.size(); at += 32) points += c.records[at + 31] == 0x7E ? 1 : 0;
    // The text files are the application's own writers over the records the input holds.
    for (const auto& suffix : c.suffixes) {
      const std::string path = stem + suffix;
      const std::string text = ReadFile(path).value_or("");
      if (suffix == ".plt") {
        // The tool's .plt must equal the application's own writer given the same records and
        // serial.
        EXPECT_EQ(text, OziTrackFile(c.records, {c.serial, 0}).text);
      }
      if (suffix == ".wpt") {
        // The second value is the slot count: 1344 bytes give 42.
        EXPECT_EQ(text, OziWaypointFile(c.records, {0, static_cast<int>(c.records.size() / 32)}).text);
      }
      if (suffix == ".nmea") {
        std::string nmea;
        FormatNmea(c.records, nmea);
        EXPECT_EQ(text, nmea);
        // Two lines per point: 240 points make 480 newlines. Records not in use add none.
        EXPECT_EQ(static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')), 2 * points);
      }
      const DataKind kind = waypoints ? DataKind::kWaypoints : DataKind::kTrack;
      if (suffix == ".gpx") {
        // The optional compares equal only when gpsbabel succeeded and counted the same number of
        // points.
        EXPECT_EQ(GpsbabelPoints(path, waypoints), points) << "gpsbabel reads every point back";
      }
      if (suffix == ".kml") {
        // Counts points in the KML text itself rather than going through gpsbabel.
        EXPECT_EQ(PointsInCopy(text, kind, false), points);
      }
    }
  }
}

TEST_F(RsxTest, ALogOfTwentyThousandRecordsComesWhole) {
  // 20000 records make a log of 640000 bytes, so the download spans many blocks.
  constexpr std::uint32_t kRecords = 20000;
  auto sim = StartSim(5, {"--seed", "4", "--log-records", std::to_string(kRecords)});
  ASSERT_TRUE(sim->ok());
  const Bytes log = ReadHeld(*sim, kRecords).log;
  ASSERT_EQ(log.size(), kRecords * 32);
  const std::string whole = DownloadWholeLog(5, "big");
  EXPECT_EQ(ReadFile(In("big.sb1")), ExpectedBody(log));
  const RsxRun run = Run({"-FP", "SBP", whole, In("big")});
  ASSERT_EQ(run.status, 0) << run.output;
  const std::string plt = ReadFile(In("big.plt")).value_or("");
  // The point count appears on a line of its own, padded with three spaces.
  EXPECT_NE(plt.find("\r\n20000   \r\n"), std::string::npos) << "the track file states every point";
  // Six lines besides one per point: 20000 points make 20006 newlines.
  EXPECT_EQ(std::count(plt.begin(), plt.end(), '\n'), 6 + kRecords);
}

TEST_F(RsxTest, RefusalsEndWithTheirCodesAndMakeNothing) {
  auto sim = StartSim(5, {"--seed", "1"});
  ASSERT_TRUE(sim->ok());
  // Fixtures: a log of the tool's own making, and files that only look like inputs.
  const std::string whole = DownloadWholeLog(5, "log");
  const std::string joined = ReadFile(whole).value_or("");
  // 64-byte header + 16-byte body lead + 7680 record bytes = 7760.
  ASSERT_EQ(joined.size(), 64u + 16u + kSeededLog * 32);
  // One byte short of the whole. The next file adds one zeroed record beyond what the counts
  // state.
  WriteFile(In("cut.sbp"), joined.substr(0, joined.size() - 1));
  WriteFile(In("longer.sbp"), joined + std::string(32, '\0'));
  std::string miscounted = joined;
  // The body's count starts 12 bytes into the body (8 magic + 2 + 2). Its low byte drops from 240
  // to 239, and the upper three bytes are already zero.
  miscounted[64 + 12] = static_cast<char>(kSeededLog - 1);  // the body's count, one record short
  WriteFile(In("miscounted.sbp"), miscounted);
  // 33 bytes, not a whole number of 32-byte records.
  WriteFile(In("odd.sbn"), std::string(33, '\0'));
  std::string route(32, '\0');
  route[1] = 0x20, route[30] = 0x5A, route[31] = 0x7E;  // a route header, type 0x2000, in use
  WriteFile(In("route_WPT.bin"), route);
  ASSERT_EQ(Run({"-C", "5", "-R", "S", In("good.set")}).status, 0);
  const std::string good_set = ReadFile(In("good.set")).value_or("");
  // One byte short of 272 and one byte over. alien.set carries the log-header magic in place of
  // the settings magic.
  WriteFile(In("short.set"), good_set.substr(0, 271));
  WriteFile(In("long.set"), good_set + "x");
  WriteFile(In("alien.set"), "RSX SBP\x1A" + good_set.substr(8));
  // Two records of 0xFF, used only where a row's error comes from the paths, not from the image.
  WriteFile(In("x_TRK.bin"), std::string(64, '\xFF'));

  struct Case {
    std::vector<std::string> args;
    // Each row expects one exact status. In the table: 4 for the wrong number of arguments, 3 for
    // an unknown option or word, 1 for a port value that cannot be used, 148 for a refused name,
    // 138 for a settings file of the wrong size, 150 for input content, 2 for an input that cannot
    // be read or an empty name, and 130 for an output that cannot be written.
    int status;
  } cases[] = {
      {{"-C", "5"}, 4},
      {{"-C", "5", "-L"}, 4},
      {{"-C", "5", "-L", In("a.sb1"), "extra"}, 4},
      {{"-C", "5", "-R", "S"}, 4},
      {{"-C", "5", "-R", "S", In("a.set"), In("b.set")}, 4},
      {{"-C", "5", "-V", "now"}, 4},
      {{"-V", "-V"}, 4},
      {{"-FG", "SBP", whole}, 4},
      {{"-FG"}, 4},
      {{"-X"}, 3},
      {{"rsx"}, 3},
      {{"-C", "5", "-Q", In("a.set")}, 3},
      {{"-C", "5", "-R", "SETTINGS", In("a.set")}, 3},
      {{"-C", "5", "-D", "SPEEDS"}, 3},
      {{"-C", "5", "-R", "U", In("a.txt")}, 3},
      {{"-F", "SBP", whole, In("a")}, 3},
      {{"-FGX", "SBP", whole, In("a")}, 3},
      {{"-FG", "GPX", whole, In("a")}, 3},
      {{"-C", "COM5", "-V"}, 1},
      {{"-C", "0", "-V"}, 1},
      {{"-C", "256", "-V"}, 1},
      {{"-C", "9", "-R", "S", In("a.set")}, 1},
      {{"-C", "5", "-W", "U", "Fourteen chars"}, 148},
      {{"-C", "5", "-W", "U", "under_score"}, 148},
      {{"-C", "5", "-W", "U", "caf\xC3\xA9"}, 148},
      {{"-C", "5", "-W", "S", In("short.set")}, 138},
      {{"-C", "5", "-W", "S", In("long.set")}, 138},
      {{"-C", "5", "-W", "S", In("alien.set")}, 150},
      {{"-C", "5", "-W", "S", In("missing.set")}, 2},
      {{"-C", "5", "-W", "S", files_.path()}, 2},
      {{"-C", "5", "-R", "S", ""}, 2},
      {{"-C", "5", "-R", "S", In("no/such/folder.set")}, 130},
      {{"-C", "5", "-L", files_.path()}, 130},
      {{"-FP", "SBP", In("log.sbp"), In("a")}, 150},  // a header announcing 240 records, alone
      {{"-FP", "SBP", In("cut.sbp"), In("a")}, 150},
      {{"-FP", "SBP", In("longer.sbp"), In("a")}, 150},
      {{"-FP", "SBP", In("miscounted.sbp"), In("a")}, 150},
      {{"-FP", "SBP", In("log.sb1"), In("a")}, 150},  // a body is no whole log
      {{"-FP", "SBN", In("odd.sbn"), In("a")}, 150},
      {{"-FW", "W", In("route_WPT.bin"), In("a")}, 150},
      {{"-FP", "T", In("missing_TRK.bin"), In("a")}, 2},
      {{"-FP", "T", In("x_TRK.bin"), In("no/such/stem")}, 130},
      {{"-FP", "T", In("x_TRK.bin"), ""}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const std::set<std::string> before = Entries(files_.path());
    const RsxRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status) << run.output;
    // Every refusal, whatever its status, must print exactly one line starting "rsx: ".
    ExpectOneErrorLine(run);
    EXPECT_EQ(Entries(files_.path()), before) << "a refused command makes no file";
  }
  // The seed-1 name is still "ROAMER", so none of the three refused names reached the receiver.
  EXPECT_EQ(Run({"-C", "5", "-R", "U", "NULL"}).output, "User name: \"ROAMER\"\n") << "no refused name was sent";
}

TEST_F(RsxTest, NoReceiverAtThePort) {
  struct Case {
    const char* legend;
    // With none, COM7 becomes a symlink to a path in files_ that never exists.
    std::optional<std::vector<std::string>> sim;  // none: a port-map entry pointing nowhere
    bool hold_port;                               // another program has the port open
    int status;
  } cases[] = {
      {"a port-map entry pointing nowhere", std::nullopt, false, 129},
      {"a port another program holds", std::vector<std::string>{"--seed", "1"}, true, 129},
      {"a receiver in firmware-update mode", std::vector<std::string>{"--fault", "update-mode"}, false, 134},
      {"a receiver that does not answer", std::vector<std::string>{"--fault", "ignore:MID_SYNC:*"}, false, 134},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    std::unique_ptr<SimProcess> sim;
    if (c.sim) {
      sim = StartSim(7, *c.sim);
      ASSERT_TRUE(sim->ok());
    } else {
      // files_ stays empty: the link points into it but creates nothing there.
      fs::create_symlink(files_.path() + "/no-such-device", ports_.path() + "/COM7");
    }
    std::unique_ptr<SerialLink> holder;
    if (c.hold_port) {
      // Safe to dereference sim here because only a row with a simulator sets hold_port. Holding
      // the port keeps rsx from opening it.
      holder = SerialLink::Open(sim->port_link(), kReceiverPortDefinition);
      ASSERT_NE(holder, nullptr);
    }
    const RsxRun run = Run({"-C", "7", "-R", "S", In("a.set")});
    EXPECT_EQ(run.status, c.status) << run.output;
    ExpectOneErrorLine(run);
    // files_ starts empty in this test, so any entry at all would be a leftover of the failed run.
    EXPECT_TRUE(Entries(files_.path()).empty()) << "no file without a receiver";
    if (holder) holder->Close();
    // Stopping the simulator and removing COM7 lets the next row create the entry afresh.
    // create_symlink needs the name to be free. The error code swallows a missing entry.
    sim.reset();
    std::error_code ec;
    fs::remove(ports_.path() + "/COM7", ec);
  }
}

TEST_F(RsxTest, AFailedSessionLeavesNoFile) {
  struct Case {
    const char* legend;
    std::vector<std::string> sim;
    // The fixture's COM5 arguments are put in front of these, so each row supplies only the
    // operation.
    std::vector<std::string> args;  // FILE is the last argument, when there is one
    int status;
  } cases[] = {
      {"a log block short twice", {"--fault", "short:0x70:2", "--fault", "short:0x70:3"}, {"-L", In("a.sb1")}, 128},
      {"a log block lost twice", {"--fault", "drop:0x70:2", "--fault", "drop:0x70:3"}, {"-L", In("a.sb1")}, 128},
      {"the settings short", {"--fault", "short:0x71:*"}, {"-R", "S", In("a.set")}, 128},
      {"the speeds lost", {"--fault", "drop:MID_READ_SPEEDS_1:*"}, {"-R", "SPDB", In("a_trp.spd")}, 128},
      {"the device information lost", {"--fault", "drop:MID_QUERY_INFO:*"}, {"-R", "SBPH", In("a.sbp")}, 128},
      {"a user name never acknowledged", {"--fault", "drop:0x74:*"}, {"-W", "U", "NOBODY"}, 128},
      {"a clear never acknowledged", {"--fault", "drop:0x75:*"}, {"-D", "SPDMAX"}, 128},
      {"device information without a log count", {"--format-version", "18"}, {"-R", "SBPH", In("a.sbp")}, 133},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    // Every row gets a fresh receiver with a 1500-record log; its fault arguments are appended as
    // they stand. The previous row's simulator is destroyed at the end of its iteration, which
    // frees COM5.
    std::vector<std::string> sim_args = {"--seed", "1", "--log-records", "1500"};
    sim_args.insert(sim_args.end(), c.sim.begin(), c.sim.end());
    auto sim = StartSim(5, sim_args);
    ASSERT_TRUE(sim->ok());
    std::vector<std::string> args = {"-C", "5"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RsxRun run = Run(args);
    EXPECT_EQ(run.status, c.status) << run.output;
    ExpectOneErrorLine(run);
    // Checks the listing after the failure: no file under the requested name, and no partial or
    // temporary file.
    EXPECT_TRUE(Entries(files_.path()).empty()) << "nothing under its name, nor a temporary file left";
  }
}

TEST_F(RsxTest, AReplyLostOrStaleOnceIsAskedForAgain) {
  // A lost block, and a block answered with the one before it (records of the right size).
  for (const char* fault : {"drop:0x70:2", "stale:0x70:2"}) {
    SCOPED_TRACE(fault);
    auto sim = StartSim(5, {"--seed", "1", "--log-records", "1500", "--fault", fault});
    ASSERT_TRUE(sim->ok());
    const RsxRun run = Run({"-C", "5", "-L", In("a.sb1")});
    ASSERT_EQ(run.status, 0) << run.output;
    const Bytes log = ReadHeld(*sim, 1500).log;
    // Comparing against the simulator's own bytes shows no block was lost, repeated or shifted.
    EXPECT_EQ(ReadFile(In("a.sb1")), ExpectedBody(log)) << "every block once, in its place";
  }
}

TEST_F(RsxTest, FileNamesReachTheToolUnchanged) {
  auto sim = StartSim(5, {"--seed", "1"});
  ASSERT_TRUE(sim->ok());
  // Relative names in the tool's own folder, so anything a shell made of them would show there.
  const std::string header = "-h \"dq\" 'sq' $(touch pwned); touch semi; x.sbp";
  const std::string body = "--body `touch tick` & y.sb1";
  const std::string stem = "-o $(touch stem) \"q\"; z";
  // Runs in files_ through env -C, so the relative names land there and the test can read them
  // through In.
  const RunOptions here{files_.path(), {}};
  ASSERT_EQ(Run({"-C", "5", "-R", "SBPH", header}, here).status, 0);
  ASSERT_EQ(Run({"-C", "5", "-L", body}, here).status, 0);
  const std::string whole = "-w $(touch whole) ; whole.sbp";
  // The test joins the two parts itself under yet another such name, to use it as a conversion
  // input.
  WriteFile(In(whole), ReadFile(In(header)).value_or("") + ReadFile(In(body)).value_or(""));
  const RsxRun run = Run({"-FNGKP", "SBP", whole, stem}, here);
  ASSERT_EQ(run.status, 0) << run.output;
  // An exact listing, so any extra file a shell might have touched fails the test.
  EXPECT_EQ(Entries(files_.path()),
            (std::set<std::string>{header, body, whole, stem + ".nmea", stem + ".gpx", stem + ".kml", stem + ".plt"}));
  // The 240 seeded log records come back as 240 track points from the GPX written under the odd
  // stem.
  EXPECT_EQ(GpsbabelPoints(In(stem + ".gpx"), false), kSeededLog);
}

TEST_F(RsxTest, AFailedGpsbabelLeavesNoCopy) {
  {
    auto sim = StartSim(5, {"--seed", "1"});
    ASSERT_TRUE(sim->ok());
    // The simulator lives only in this scope; the conversions below need no receiver.
    WriteFile(In("x_TRK.bin"), AsText(ReadHeld(*sim, 0).track));
  }
  struct Case {
    const char* legend;
    const char* script;
  } cases[] = {
      {"gpsbabel fails", "#!/bin/sh\necho 'cannot convert' >&2\nexit 1\n"},
      {"gpsbabel ends well over a copy cut short",
       "#!/bin/sh\nwhile [ $# -gt 1 ]; do [ \"$1\" = -F ] && printf '<gpx><trkpt ' > \"$2\"; shift; done\nexit 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.legend);
    TempFolder bin;
    WriteFile(bin.path() + "/gpsbabel", c.script);
    // owner_all includes execute permission, so the script can run as gpsbabel.
    fs::permissions(bin.path() + "/gpsbabel", fs::perms::owner_all);
    const std::set<std::string> before = Entries(files_.path());
    const RsxRun run =
        Run({"-FGKP", "T", In("x_TRK.bin"), In("x_TRK")}, {{}, {{"PATH", bin.path() + ":/usr/bin:/bin"}}});
    // Both a failing and a falsely succeeding gpsbabel end in the same status.
    EXPECT_EQ(run.status, 151) << run.output;
    std::set<std::string> after = Entries(files_.path());
    after.erase("x_TRK.plt");  // written before the copies were asked for
    EXPECT_EQ(after, before) << "no copy and no temporary file";
    std::error_code ec;
    // Removed so the next row's snapshot starts from the same listing.
    fs::remove(In("x_TRK.plt"), ec);
  }
}

TEST_F(RsxTest, HelpListsTheSixteenForms) {
  // Every form must appear somewhere in the output, for --help (status 0) and for no arguments at
  // all (status 4) alike.
  const char* forms[] = {
      "-C n -L FILE",          "-C n -R SBPH FILE",       "-C n -R U NULL",          "-C n -V",
      "-C n -R SPDB FILE",     "-C n -R SPDT FILE",       "-C n -W U NAME",          "-C n -R S FILE",
      "-C n -W S FILE",        "-F<letters> SBP IN STEM", "-F<letters> SBN IN STEM", "-F<letters> W IN STEM",
      "-F<letters> T IN STEM", "-C n -D SPDMAX",          "-C n -D SPDMAXAVG",       "rsx -V "};
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {{{"--help"}, 0}, {{}, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.args));
    const RsxRun run = Run(c.args);
    EXPECT_EQ(run.status, c.status);
    for (const char* form : forms) EXPECT_NE(run.output.find(form), std::string::npos) << form;
  }
  // The version alone: the application takes the second line.
  const RsxRun version = Run({"-V"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, kToolVersionOutput);
}

}  // namespace
}  // namespace roamsync
