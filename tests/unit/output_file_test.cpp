// The output-file service: a file is either written whole or not at all, under its final name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "support/scripted_ui.h"
#include "support/sim_process.h"
#include "ui/output_file.h"

namespace roamsync {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedUi;
using testing::TempFolder;

// A missing file reads as an empty string, which the backup checks below take to mean no backup
// exists.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Listing every name in the folder shows whether a temporary or stray file was left behind.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Replacing a 5-byte file with 3 MB checks that the new content arrives complete and that only the
// final name remains.
TEST(WriteFileAtomically, WritesWholeAndReplacesLeavingNothingElse) {
  TempFolder folder;
  const std::string path = folder.path() + "/track.PLT";
  ASSERT_TRUE(WriteFileAtomically(path, "first"));
  const std::string big(3'000'000, 'x');
  ASSERT_TRUE(WriteFileAtomically(path, big));
  EXPECT_EQ(Read(path), big);
  EXPECT_EQ(Names(folder.path()), std::set<std::string>{"track.PLT"}) << "no temporary file left beside it";
}

// Each failure returns a false FileResult whose reason is the system's error text, and the
// existing file keeps its old content.
TEST(WriteFileAtomically, FailuresLeaveTheOldFileAndSayWhy) {
  TempFolder folder;
  const std::string path = folder.path() + "/track.PLT";
  ASSERT_TRUE(WriteFileAtomically(path, "old and complete"));
  fs::create_directory(folder.path() + "/taken.WPT");
  struct Case {
    const char* legend;
    std::string path;
    std::string reason;
  } cases[] = {
      {"folder missing", folder.path() + "/missing/track.PLT", "No such file or directory"},
      {"a folder stands under the name", folder.path() + "/taken.WPT", "Is a directory"},
      {"name too long", folder.path() + "/" + std::string(300, 'n') + ".PLT", "File name too long"},
  };
  for (const auto& c : cases) {
    const FileResult result = WriteFileAtomically(c.path, "new");
    EXPECT_FALSE(result) << c.legend;
    EXPECT_EQ(result.reason, c.reason) << c.legend;
  }
  EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"track.PLT", "taken.WPT"}));
  EXPECT_EQ(Read(path), "old and complete");
}

// A pipe is refused with a fixed reason instead of being written to or replaced by a regular file.
TEST(WriteFileAtomically, WhatIsNoRegularFileIsNeverReplaced) {
  TempFolder folder;
  const std::string pipe = folder.path() + "/pipe";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const FileResult refused = WriteFileAtomically(pipe, "data");
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.reason, "not a regular file");
  EXPECT_TRUE(fs::is_fifo(pipe)) << "still the pipe";
  // A link is followed: the file it names gets the bytes, the link stays a link.
  std::ofstream(folder.path() + "/target") << "old";
  fs::create_symlink(folder.path() + "/target", folder.path() + "/link");
  ASSERT_TRUE(WriteFileAtomically(folder.path() + "/link", "new"));
  EXPECT_TRUE(fs::is_symlink(folder.path() + "/link"));
  EXPECT_EQ(Read(folder.path() + "/target"), "new");
  EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"pipe", "target", "link"}));
}

TEST(WriteFileAtomically, AFullDiskLeavesNoFileUnderTheName) {
  // A file-size limit makes writes fail past 64 KiB as a full disk would; it is set in a child
  // so the test process keeps writing freely.
  TempFolder folder;
  const std::string path = folder.path() + "/big.PLT";
  ASSERT_TRUE(WriteFileAtomically(path, "old"));
  // The child reports its outcome as text through this pipe, and the parent judges it.
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  if (child == 0) {
    // With SIGXFSZ ignored, a write past the size limit fails with "File too large" instead of
    // ending the child.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{65536, 65536};
    setrlimit(RLIMIT_FSIZE, &limit);
    const FileResult result = WriteFileAtomically(path, std::string(200'000, 'y'));
    const std::string said = result.ok ? "written" : result.reason;
    if (write(report[1], said.data(), said.size()) < 0) _exit(2);
    _exit(0);
  }
  // Closing the parent's write end lets read return once the child exits, even if the child wrote
  // nothing.
  close(report[1]);
  char said[128] = {};
  const ssize_t n = read(report[0], said, sizeof(said) - 1);
  close(report[0]);
  int status = 0;
  // Reaping the child first means its writing has finished before the folder is inspected.
  waitpid(child, &status, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(said), "File too large");
  EXPECT_EQ(Read(path), "old") << "the complete old file stays";
  EXPECT_EQ(Names(folder.path()), std::set<std::string>{"big.PLT"});
}

// The backup replaces the extension with ".BAK" in the file's own folder, so "ROAMSYNC II.DAT"
// becomes "ROAMSYNC II.BAK" and the old name disappears. A path with no file counts as success.
TEST(BackUpExisting, RenamesIntoTheFilesOwnFolder) {
  TempFolder folder, elsewhere;
  const fs::path before = fs::current_path();
  // With the current folder moved elsewhere, a backup made relative to the current folder would
  // show up in the elsewhere folder, which the test then checks is empty.
  fs::current_path(elsewhere.path());  // a backup must never land in the current folder
  const std::string path = folder.path() + "/ROAMSYNC II.DAT";
  ASSERT_TRUE(WriteFileAtomically(path, "image"));
  EXPECT_TRUE(BackUpExisting(path));
  EXPECT_TRUE(BackUpExisting(folder.path() + "/absent.DAT")) << "nothing to keep is no failure";
  fs::current_path(before);
  EXPECT_EQ(Read(folder.path() + "/ROAMSYNC II.BAK"), "image");
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_empty(elsewhere.path()));

  // A folder where the file should be is not an old file: it stays where it is, with its files.
  fs::create_directories(folder.path() + "/photos");
  ASSERT_TRUE(WriteFileAtomically(folder.path() + "/photos/a.jpg", "x"));
  // A folder at the path is refused with a reason and is neither renamed nor emptied.
  const FileResult refused = BackUpExisting(folder.path() + "/photos");
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.reason, "a folder of that name is in the way");
  EXPECT_EQ(Read(folder.path() + "/photos/a.jpg"), "x");
  EXPECT_FALSE(fs::exists(folder.path() + "/photos.BAK"));
}

// The cases run in order on one path, each starting from what the previous one left. "one" is
// created without a question. "two" is refused, so nothing changes. "three" is accepted, and "one"
// moves to backup.BAK. "four", with both options off, overwrites without a question or backup, so
// backup.BAK still holds "one".
TEST(SaveOutputFile, AsksKeepsAndReports) {
  TempFolder folder;
  const std::string path = folder.path() + "/backup.dat";
  struct Case {
    const char* legend;
    std::optional<MessageAnswer> answer;  // the overwrite question, when it comes
    SaveOptions options;
    SaveOutcome outcome;
    std::string content;
    std::string backup;  // content of backup.BAK afterwards ("" when none)
  } cases[] = {
      {"new file, no question", std::nullopt, {true, true}, SaveOutcome::kSaved, "one", ""},
      {"existing file, refused", MessageAnswer::kCancel, {true, true}, SaveOutcome::kRefused, "one", ""},
      {"existing file, accepted, old kept as .BAK", MessageAnswer::kOk, {true, true}, SaveOutcome::kSaved, "three",
       "one"},
      {"not asked, no backup", std::nullopt, {false, false}, SaveOutcome::kSaved, "four", "one"},
  };
  // Each case writes the content at its own index, so a file holding the wrong word shows which
  // step wrote it.
  const char* contents[] = {"one", "two", "three", "four"};
  int i = 0;
  for (const auto& c : cases) {
    ScriptedUi ui;
    if (c.answer) ui.answers.push_back(*c.answer);
    EXPECT_EQ(SaveOutputFile(ui, path, contents[i++], c.options), c.outcome) << c.legend;
    EXPECT_EQ(ui.messages.size(), c.answer ? 1u : 0u) << c.legend;
    if (c.answer) {
      // The overwrite question's message text is the file's path.
      EXPECT_EQ(ui.messages[0], path) << c.legend;
    }
    EXPECT_EQ(Read(path), c.content) << c.legend;
    EXPECT_EQ(Read(folder.path() + "/backup.BAK"), c.backup) << c.legend;
  }
  // With default options and a missing folder, the save fails without asking and logs "File access
  // error", the path and the system's reason.
  ScriptedUi ui;
  EXPECT_EQ(SaveOutputFile(ui, folder.path() + "/no/such/folder.dat", "x", {}), SaveOutcome::kFailed);
  EXPECT_EQ(ui.log, std::vector<std::string>{"File access error " + folder.path() +
                                             "/no/such/folder.dat: No such file or directory"});
}

}  // namespace
}  // namespace roamsync
