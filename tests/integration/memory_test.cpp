// The memory service, backup and restore against the simulated receiver: step counts, the
// accumulators, files refused before the receiver is touched, verified writes, faults, and a
// backup that brings a changed receiver back byte for byte.
#include <map>

#include "device/connect.h"
#include "device/memory.h"
#include "device/memory_commands.h"
#include "download_fixture.h"
#include "link/command_set.h"
#include "link/frame.h"
#include "link/transactions.h"

namespace roamsync {
namespace {

using testing::DownloadTest;

// Fixture helpers for the memory tests. Requests reads the simulator's request log, started with
// --log-requests, and Connected opens a session whose handshake requests are already consumed.
class MemoryTest : public DownloadTest {
 protected:
  // The requests the simulator logged since the last call, by name.
  std::map<std::string, int> Requests() {
    std::map<std::string, int> seen;
    // The loop drains lines until NextLine(300) gives an empty string, then counts each "request
    // <name>" line under <name>. The counts therefore cover everything logged since the previous
    // call.
    for (std::string line = sim_->NextLine(300); !line.empty(); line = sim_->NextLine(300)) {
      if (line.rfind("request ", 0) == 0) ++seen[line.substr(8)];
    }
    return seen;
  }
  void Connected() {
    ASSERT_TRUE(Connect(session_, ui_, false));
    // The handshake's requests are thrown away, so the next Requests call counts only what the
    // test itself sent.
    Requests();  // the handshake's
  }
  // Matches a substring anywhere in a log line, for messages that carry numbers or addresses
  // around the fixed text.
  bool LoggedPart(const std::string& part) const {
    return std::any_of(ui_.log.begin(), ui_.log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  // Writes the bytes in binary mode under the output folder and returns the path, ready to be
  // handed to a command through ui_.paths.
  std::string File(const std::string& name, const std::string& bytes) {
    const std::string path = out_.path() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
};

TEST_F(MemoryTest, StepsOfEachTransaction) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1", "--log-requests"}));
  // Each case names the request it expects and how many times. A read of 0x40000 (262144) bytes in
  // 16384-byte steps takes 16 steps. A checksum step covers at most 65535 bytes, so 65536 bytes
  // take 2. Erase counts are whole units: 0x2001 bytes in 4 KiB units touch 3, and 0x20001 bytes
  // in 128 KiB units touch 2.
  struct Case {
    const char* legend;
    std::function<void()> run;
    const char* request;
    int count;
  } cases[] = {
      {"read of 0x40000: 16 steps of 16 KiB", [&] { std::vector<std::uint8_t> i; ReadMemory(session_, ui_, 0x400E0000, 0x40000, i); },
       "MID_READ_MEMORY", 16},
      {"read of 0x4001: the second step of 1 byte", [&] { std::vector<std::uint8_t> i; ReadMemory(session_, ui_, 0x400E0000, 0x4001, i); },
       "MID_READ_MEMORY", 2},
      {"checksum of 0x10000: 65535 + 1", [&] { ChecksumMemory(session_, ui_, 0x400E0000, 0x10000); }, "MID_CHECKSUM_MEMORY", 2},
      {"write of 4065: 4064 + 1", [&] { WriteMemory(session_, ui_, 0x41000000, std::vector<std::uint8_t>(4065, 0xFF)); },
       "MID_WRITE_MEMORY", 2},
      {"erase of 0x2001 at 0x41000000: three 4 KiB units", [&] { EraseMemory(session_, ui_, 0x41000000, 0x2001); },
       "MID_ERASE_MEMORY", 3},
      {"erase of 0x20001 at 0x400E0000: two 128 KiB units", [&] { EraseMemory(session_, ui_, 0x400E0000, 0x20001); },
       "MID_ERASE_MEMORY", 2},
  };
  ASSERT_NO_FATAL_FAILURE(Connected());
  for (const auto& c : cases) {
    c.run();
    // Requests drains the log after every case, so each count belongs to that case alone.
    EXPECT_EQ(Requests()[c.request], c.count) << c.legend;
  }
  Disconnect(session_, ui_);
}

TEST_F(MemoryTest, AccumulatorsOfAnAllFfRange) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--empty"}));
  ASSERT_NO_FATAL_FAILURE(Connected());
  std::vector<std::uint8_t> image;
  // With --empty, the range reads as all 0xFF.
  const MemoryTransfer read = ReadMemory(session_, ui_, kScrambledImageAddress, 0x100, image);
  // The read sums bytes as unsigned: 255 × 256 = 65280, which is 0xFF00.
  EXPECT_EQ(SumLabel(read.sum), "FF00") << "255 x 256, unsigned";
  const MemoryTransfer checked = ChecksumMemory(session_, ui_, kScrambledImageAddress, 0x100);
  EXPECT_EQ(checked.sum, 0xFF00u);
  const MemoryTransfer written = WriteMemory(session_, ui_, kScrambledImageAddress, image);
  // The write sums each byte as signed: -1 × 256 = -256, shown as a 32-bit value.
  EXPECT_EQ(SumLabel(written.sum), "FFFFFF00") << "-256: each byte signed";
  // Short sums are padded to at least four hex digits.
  EXPECT_EQ(SumLabel(0x1A), "001A");
  Disconnect(session_, ui_);
}

TEST_F(MemoryTest, BackupKeepsTheOldFileAsBakInItsOwnFolder) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1"}));
  const std::string path = out_.path() + "/backup.dat";
  // The same path is given twice, once for each backup's file prompt, so the second backup lands
  // on the first one's file.
  ui_.paths = {path, path};
  ASSERT_EQ(BackupCommand(session_, ui_, out_.path()), MemoryOutcome::kDone);
  const std::string first = Read(path);
  ASSERT_EQ(first.size(), 0x40000u);
  ASSERT_EQ(BackupCommand(session_, ui_, out_.path()), MemoryOutcome::kDone);
  // The file that was replaced is kept under the same stem with a .BAK extension, in the same
  // folder.
  EXPECT_EQ(Read(out_.path() + "/backup.BAK"), first);
  EXPECT_EQ(Read(path), first) << "a second backup of an unchanged receiver is the same";
  EXPECT_TRUE(Logged(" Succeeded "));
}

TEST_F(MemoryTest, ABackupIsRightOrFailed) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1"}));
  const std::string clean = out_.path() + "/clean.dat";
  ui_.paths = {clean};
  ASSERT_EQ(BackupCommand(session_, ui_, out_.path()), MemoryOutcome::kDone);
  // A reply of the right size carrying an earlier step's bytes is caught by the receiver's sums.
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1", "--fault", "stale:MID_READ_MEMORY:3"}));
  const std::string stale = out_.path() + "/stale.dat";
  ui_.paths = {stale};
  EXPECT_EQ(BackupCommand(session_, ui_, out_.path()), MemoryOutcome::kDone);
  EXPECT_EQ(Read(stale), Read(clean));
  // A backup that could not be saved is no success.
  ui_.log.clear();
  ui_.paths = {out_.path() + "/no such folder/b.dat"};
  EXPECT_EQ(BackupCommand(session_, ui_, out_.path()), MemoryOutcome::kFailed);
  EXPECT_FALSE(Logged(" Succeeded "));
}

// Programming a file rewrites whole erase units. Whatever those units held outside the file must
// be written back unchanged.
TEST_F(MemoryTest, ProgramKeepsWhatTheErasedUnitsHoldAroundTheFile) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1", "--log-requests"}));
  ASSERT_NO_FATAL_FAILURE(Connected());
  std::vector<std::uint8_t> before;
  // The whole 0x40000 window is read first as the baseline for "everything else as it was".
  ASSERT_TRUE(ReadMemory(session_, ui_, 0x400E0000, 0x40000, before).result);
  Disconnect(session_, ui_);
  // Drains the baseline read's requests, so the first case's erase count starts at zero.
  Requests();
  struct Case {
    const char* legend;
    std::uint32_t address;
    std::size_t size;
    int erases;
  } cases[] = {
      {"16 bytes inside the first unit", 0x400E0020, 16, 1},
      {"a file from the middle of one unit into the next", 0x400F0000, 100000, 2},
  };
  // The two cases do not overlap (0x20..0x2F and 0x10000..0x2869F in the window), so after both,
  // expected holds both files on top of the baseline.
  std::vector<std::uint8_t> expected = before;
  for (const auto& c : cases) {
    std::string bytes(c.size, '\0');
    // A byte pattern that wraps through all values, for example i = 40 gives 283, which is stored
    // as 27.
    for (std::size_t i = 0; i < c.size; ++i) bytes[i] = static_cast<char>(i * 7 + 3);
    // The file's offset in the window is its address less the window start: 0x400F0000 gives
    // 0x10000.
    std::copy(bytes.begin(), bytes.end(), expected.begin() + (c.address - 0x400E0000));
    ui_.paths = {File("part.bin", bytes)};
    EXPECT_EQ(MemoryProgramCommand(session_, ui_, c.address, out_.path()), MemoryOutcome::kDone) << c.legend;
    // The first file sits inside one 128 KiB unit. The second runs from 65536 to 165535 and
    // crosses the unit border at 131072, so it takes 2 erases.
    EXPECT_EQ(Requests()["MID_ERASE_MEMORY"], c.erases) << c.legend << ": every unit the file touches";
  }
  ASSERT_NO_FATAL_FAILURE(Connected());
  std::vector<std::uint8_t> after;
  ASSERT_TRUE(ReadMemory(session_, ui_, 0x400E0000, 0x40000, after).result);
  Disconnect(session_, ui_);
  EXPECT_TRUE(after == expected) << "the files where they were written, everything else as it was";
}

// Each file must be refused before any request that changes the receiver. No MID_PREPARE_RESTORE
// and no MID_ERASE_MEMORY may be logged for it.
TEST_F(MemoryTest, FilesARestoreOrProgramCannotUseAreRefusedFirst) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1", "--log-requests"}));
  struct Case {
    const char* legend;
    std::string file;
    bool restore;
  } cases[] = {
      {"a restore one byte short", File("short.dat", std::string(0x40000 - 1, '\xFF')), true},
      {"a restore one byte long", File("long.dat", std::string(0x40000 + 1, '\xFF')), true},
      {"an empty file to program", File("empty.bin", ""), false},
      {"a file that does not exist", out_.path() + "/missing.bin", false},
      {"a file larger than the window and the track area", File("big.bin", std::string(0x80001, '\0')), false},
  };
  for (const auto& c : cases) {
    // Cleared each time, so back() is this case's last message.
    ui_.messages.clear();
    ui_.paths = {c.file};
    // RestoreCommand takes the connected toggle by reference. The other commands ignore it.
    bool toggle = true;
    const MemoryOutcome outcome = c.restore ? RestoreCommand(session_, ui_, out_.path(), toggle)
                                            : MemoryProgramCommand(session_, ui_, 0x400E0000, out_.path());
    EXPECT_EQ(outcome, MemoryOutcome::kRefused) << c.legend;
    ASSERT_FALSE(ui_.messages.empty()) << c.legend;
    EXPECT_EQ(ui_.messages.back(), " File   Error ") << c.legend;
    const auto seen = Requests();
    EXPECT_EQ(seen.count("MID_PREPARE_RESTORE"), 0u) << c.legend;
    EXPECT_EQ(seen.count("MID_ERASE_MEMORY"), 0u) << c.legend << ": nothing is erased";
  }
}

TEST_F(MemoryTest, ABlankRestoreErasesAndWritesNothing) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1", "--log-requests"}));
  // A backup-sized file of 0x40000 bytes, all 0xFF.
  ui_.paths = {File("blank.dat", std::string(0x40000, '\xFF'))};
  bool toggle = true;
  EXPECT_EQ(RestoreCommand(session_, ui_, out_.path(), toggle), MemoryOutcome::kDone);
  const auto seen = Requests();
  // The two 128 KiB units make up the 262144-byte window. The restore erases both and sends no
  // write at all.
  EXPECT_EQ(seen.at("MID_ERASE_MEMORY"), 2);
  EXPECT_EQ(seen.count("MID_WRITE_MEMORY"), 0u);
  EXPECT_TRUE(Logged("262144 of 262144 bytes"));
  ASSERT_FALSE(ui_.captions.empty());
  EXPECT_EQ(ui_.captions.back(), "Data upload successfully");
  EXPECT_EQ(ui_.messages.back(), "GPS Device is restarting");
  // After a restore the receiver restarts, so the toggle is cleared and the connect button goes
  // back to Connect.
  EXPECT_FALSE(toggle) << "the connected toggle is cleared";
  EXPECT_EQ(ui_.connect_captions.back(), TextId::kConnect);
}

// Raw images of the waypoints and routes are taken before and after. The receiver is changed
// through its own commands in between, and the restore must bring both images back exactly.
TEST_F(MemoryTest, ARestoreBringsAChangedReceiverBack) {
  ASSERT_NO_FATAL_FAILURE(StartSim({"--seed", "1"}));
  DownloadOptions options = Options();
  options.format = TextFormat::kRaw;
  options.track = false;
  ASSERT_EQ(Download(options).result, DownloadResult::kDone);
  const std::string waypoints = Read(Dated("N00012345_001.BWP"));
  const std::string routes = Read(Dated("N00012345_001.BRT"));
  const std::string backup = out_.path() + "/seed1.dat";
  ui_.paths = {backup};
  ASSERT_EQ(BackupCommand(session_, ui_, out_.path()), MemoryOutcome::kDone);

  // Change the receiver with its own commands: its routes deleted, a waypoint added.
  ASSERT_TRUE(Connect(session_, ui_, false));
  const std::uint8_t all[] = {0x00, 0x00, 0xF0, 0x00};
  SendFrame(*session_.link, MID_DELETE_ROUTES, all);
  // Each command waits for its reply, so the receiver has applied the change before the session is
  // closed.
  ASSERT_EQ(session_.rx.WaitForReply(*session_.link, MID_ACK, 2000), kReplyReceived);
  // The first 32 bytes of the waypoint image are sent as the added waypoint.
  std::vector<std::uint8_t> waypoint(waypoints.begin(), waypoints.begin() + 32);
  SendFrame(*session_.link, MID_ADD_WAYPOINTS, waypoint);
  ASSERT_EQ(session_.rx.WaitForReply(*session_.link, MID_DATA, 2000), kReplyReceived);
  Disconnect(session_, ui_);

  ui_.paths = {backup};
  bool toggle = true;
  ASSERT_EQ(RestoreCommand(session_, ui_, out_.path(), toggle), MemoryOutcome::kDone);
  EXPECT_TRUE(LoggedPart("Write verified: 262144 bytes at 0x400E0000"));
  // The counter is set so the second download writes _002 files and leaves the _001 files as they
  // were.
  counter_.value = 2;
  ASSERT_EQ(Download(options).result, DownloadResult::kDone);
  EXPECT_EQ(Read(Dated("N00012345_002.BWP")), waypoints);
  EXPECT_EQ(Read(Dated("N00012345_002.BRT")), routes);
  ui_.paths = {out_.path() + "/again.dat"};
  ASSERT_EQ(BackupCommand(session_, ui_, out_.path()), MemoryOutcome::kDone);
  // A new backup after the restore matches the first backup, which covers the whole window and not
  // just the records compared above.
  EXPECT_EQ(Read(out_.path() + "/again.dat"), Read(backup));
}

// Each fault makes the upload of an 8192-byte image fail. The log must say how it failed and must
// never contain "Write verified".
TEST_F(MemoryTest, FaultsEndInFailedNeverInSucceeded) {
  const std::string image(0x2000, '\x5A');
  struct Case {
    const char* legend;
    std::vector<std::string> sim;
    const char* logged;
  } cases[] = {
      {"an erase that fails writes nothing", {"--fault", "fail-erase:1"}, "nothing written"},
      {"a write past its budget says how far it came", {"--fault", "fail-write:*"}, "(0 of 8192 bytes written)"},
      {"a flipped bit after the write is caught", {"--fault", "corrupt-after-write:0x41001234"},
       "Block at 0x41000000 differs"},
  };
  for (const auto& c : cases) {
    // --empty starts every case from blank memory. The fault flags are appended after the shared
    // ones.
    std::vector<std::string> args = {"--empty", "--log-requests"};
    args.insert(args.end(), c.sim.begin(), c.sim.end());
    ASSERT_NO_FATAL_FAILURE(StartSim(args));
    ui_.log.clear();
    ui_.paths = {File("image.bix", image)};
    EXPECT_EQ(UploadBixCommand(session_, ui_, out_.path()), MemoryOutcome::kFailed) << c.legend;
    EXPECT_TRUE(LoggedPart(c.logged)) << c.legend;
    EXPECT_FALSE(LoggedPart("Write verified")) << c.legend;
    // The last log line is the failure, so no later line can claim success.
    EXPECT_EQ(ui_.log.back(), " Failed ") << c.legend;
    // Only the erase-fault case also checks that no write request was sent. Requests drains the
    // log here.
    if (std::string(c.legend).starts_with("an erase")) {
      EXPECT_EQ(Requests().count("MID_WRITE_MEMORY"), 0u);
    }
  }
}

}  // namespace
}  // namespace roamsync
