// The process runner: argument vectors reach the child whole, results say what happened, a
// child past its time limit is stopped with everything it started.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "link/clock.h"
#include "support/sim_process.h"
#include "tools/process.h"

namespace roamsync {
namespace {

using testing::TempFolder;

// Reads the whole file as bytes. A file that cannot be opened gives an empty string, which
// StateOnceEnded and the tests take to mean the process is gone.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The state line of a process that was just killed, once it is gone or a zombie (a killed
// process takes a moment to leave /proc); what is still there after 2 s otherwise.
std::string StateOnceEnded(const std::string& pid_text) {
  // stoi stops at the newline that the shell's echo wrote after the pid.
  const std::string stat = "/proc/" + std::to_string(std::stoi(pid_text)) + "/stat";
  std::string state = Read(stat);
  // Polls up to 200 times at 10 ms each. It stops early once the stat file can no longer be read
  // or its state field, just after the command name's closing parenthesis, is Z.
  for (int i = 0; i < 200 && !state.empty() && state.find(") Z ") == std::string::npos; ++i) {
    ::usleep(10000);
    state = Read(stat);
  }
  return state;
}

TEST(RunProcess, ArgumentsReachTheChildWhole) {
  TempFolder folder;
  // Each value would change if a shell reinterpreted it: word splitting, quotes, a command
  // substitution that would create the pwned file, a separator, a backslash, an empty argument and
  // a glob.
  const std::vector<std::string> awkward = {"two words", "\"quoted\"", "$(touch " + folder.path() + "/pwned)",
                                            "a;b", "back\\slash", "", "*"};
  // The script prints every positional argument between angle brackets. The trailing "sh" becomes
  // $0, so the awkward values are $1 onwards and each prints on its own line.
  std::vector<std::string> argv = {"/bin/sh", "-c", "for a in \"$@\"; do printf '<%s>\\n' \"$a\"; done", "sh"};
  argv.insert(argv.end(), awkward.begin(), awkward.end());
  const std::string out = folder.path() + "/out.txt";
  // Standard output goes to out.txt. The third field is the time limit in milliseconds, the same
  // value that Describe takes.
  const ProcessResult result = RunProcess({argv, out, 10000}, {});
  ASSERT_TRUE(result.Succeeded()) << result.Describe(10000);
  std::string expected;
  for (const auto& a : awkward) expected += "<" + a + ">\n";
  EXPECT_EQ(Read(out), expected);
  EXPECT_FALSE(std::filesystem::exists(folder.path() + "/pwned")) << "no shell ever saw the arguments";
}

TEST(RunProcess, ResultsSayWhatHappened) {
  TempFolder folder;
  // Where they do not apply, exit_status is -1 and signal is 0. The last three cases fail at
  // start, and each description ends with the system's error text in parentheses.
  struct Case {
    const char* legend;
    ProcessRequest request;
    ProcessOutcome outcome;
    int exit_status;
    int signal;
    std::string description;
  } cases[] = {
      {"success", {{"/bin/sh", "-c", "exit 0"}, std::nullopt, 10000}, ProcessOutcome::kExited, 0, 0,
       "ended with exit status 0"},
      {"failure status", {{"/bin/sh", "-c", "exit 3"}, std::nullopt, 10000}, ProcessOutcome::kExited, 3, 0,
       "ended with exit status 3"},
      {"crash", {{"/bin/sh", "-c", "kill -SEGV $$"}, std::nullopt, 10000}, ProcessOutcome::kSignalled, -1, SIGSEGV,
       "was killed by signal 11"},
      {"no such program", {{"roamsync-no-such-program"}, std::nullopt, 10000}, ProcessOutcome::kCouldNotStart, -1, 0,
       "could not be started (No such file or directory)"},
      {"output file not creatable", {{"/bin/true"}, folder.path() + "/missing/out.txt", 10000},
       ProcessOutcome::kCouldNotStart, -1, 0,
       "could not be started (" + folder.path() + "/missing/out.txt: No such file or directory)"},
      {"empty argument vector", {{}, std::nullopt, 10000}, ProcessOutcome::kCouldNotStart, -1, 0,
       "could not be started (Invalid argument)"},
  };
  for (const auto& c : cases) {
    const ProcessResult result = RunProcess(c.request, {});
    EXPECT_EQ(result.outcome, c.outcome) << c.legend;
    EXPECT_EQ(result.exit_status, c.exit_status) << c.legend;
    EXPECT_EQ(result.signal, c.signal) << c.legend;
    EXPECT_EQ(result.Describe(10000), c.description) << c.legend;
    // Succeeded must be true only for a normal exit with status 0, never after a signal or a
    // failed start.
    EXPECT_EQ(result.Succeeded(), c.outcome == ProcessOutcome::kExited && c.exit_status == 0) << c.legend;
  }
}

TEST(RunProcess, TimeLimitStopsTheChildAndWhatItStartedWhileTheCallerStaysAlive) {
  TempFolder folder;
  const std::string pid_file = folder.path() + "/grandchild";
  int idle_calls = 0;
  const unsigned start = ClockMs();
  // The shell backgrounds a 30 s sleep, writes its pid, then waits on it, so the shell itself
  // would run for 30 s. The 400 ms limit must end both.
  const ProcessResult result = RunProcess(
      {{"/bin/sh", "-c", "sleep 30 & echo $! > " + pid_file + "; wait"}, std::nullopt, 400}, [&] { ++idle_calls; });
  // Unsigned subtraction gives the right difference even if the clock value wrapped between the
  // two readings.
  const unsigned waited = ClockMs() - start;
  EXPECT_EQ(result.outcome, ProcessOutcome::kTimedOut);
  // A limit below one second is described as 1 s.
  EXPECT_EQ(result.Describe(400), "did not finish within 1 s and was stopped");
  EXPECT_GE(waited, 400u);
  EXPECT_LT(waited, 5000u) << "stopped at its limit, not when it would have ended";
  // The idle hook runs at least every 20 ms; a loaded machine may stretch that, hence the margin.
  EXPECT_GE(idle_calls, 400 / 20 / 2);
  // The pid file was written before the shell began waiting, so it holds the sleep's pid by the
  // time the limit stops the shell.
  const std::string state = StateOnceEnded(Read(pid_file));
  EXPECT_TRUE(state.empty() || state.find(") Z ") != std::string::npos) << "the sleep it started is gone too: " << state;
}

TEST(RunProcess, WhatAChildLeftRunningIsStoppedWhenItEnds) {
  // A converter that returns while something it started still writes would otherwise change a
  // file after we have checked it, or leave one behind after we removed ours.
  TempFolder folder;
  const std::string late = folder.path() + "/late";
  // The background subshell outlives the shell, which exits at once. Waiting 2 s, past its 1 s
  // sleep, would let any late write appear.
  const ProcessResult result =
      RunProcess({{"/bin/sh", "-c", "(sleep 1; echo late > " + late + ") & exit 0"}, std::nullopt, 10000}, {});
  EXPECT_TRUE(result.Succeeded());
  ::sleep(2);
  EXPECT_FALSE(std::filesystem::exists(late));
}

TEST(StartProcess, AStopRequestEndsTheWaitAtOnce) {
  TempFolder folder;
  const std::string pid_file = folder.path() + "/grandchild";
  // No limit is set here because Wait receives its own deadline, 60 s from start, far beyond the 5
  // s the test allows.
  auto child = StartProcess({{"/bin/sh", "-c", "sleep 30 & echo $! > " + pid_file + "; wait"}, std::nullopt, 0});
  const unsigned start = ClockMs();
  // Stopped once it has started what it starts, so that can be seen to go as well.
  const ProcessResult result = child->Wait(start + 60000, {}, [&] { return !Read(pid_file).empty(); });
  EXPECT_EQ(result.outcome, ProcessOutcome::kStopped);
  EXPECT_EQ(result.Describe(60000), "was stopped: the command was cancelled");
  EXPECT_LT(ClockMs() - start, 5000u) << "stopped when asked, not at its limit";
  const std::string state = StateOnceEnded(Read(pid_file));
  EXPECT_TRUE(state.empty() || state.find(") Z ") != std::string::npos) << "what it started is gone too: " << state;
}

// The first PATH entry holds a folder named roamsync-probe, which cannot be run. The search must
// go on to the script in second, whose exit status 7 proves it ran.
TEST(RunProcess, AFolderOfTheProgramsNameOnThePathIsPassedOver) {
  TempFolder folder;
  std::filesystem::create_directories(folder.path() + "/first/roamsync-probe");
  std::filesystem::create_directories(folder.path() + "/second");
  const std::string script = folder.path() + "/second/roamsync-probe";
  std::ofstream(script) << "#!/bin/sh\nexit 7\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  // PATH is saved here and restored straight after the run, before any assertion could leave the
  // test early.
  const std::string saved = std::getenv("PATH");
  setenv("PATH", (folder.path() + "/first:" + folder.path() + "/second:" + saved).c_str(), 1);
  const ProcessResult result = RunProcess({{"roamsync-probe"}, std::nullopt, 10000}, {});
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(result.outcome, ProcessOutcome::kExited) << result.Describe(10000);
  EXPECT_EQ(result.exit_status, 7);
}

TEST(StartProcess, AChildEndsWithItsParentHoweverThatEnds) {
  // A converter must not write on after the program that waits for it was killed (Ctrl-C).
  TempFolder folder;
  const std::string pid_file = folder.path() + "/child";
  // The forked process starts a child, then kills itself with SIGKILL, which cannot be caught,
  // once the child's pid is known. The child must end without its parent doing anything.
  const pid_t parent = fork();
  if (parent == 0) {
    // The pid goes through a temporary file and mv, so the waiting loop never sees a half-written
    // number. exec keeps the same pid for the sleep.
    auto child = StartProcess({{"/bin/sh", "-c", "echo $$ > " + pid_file + ".tmp; mv " + pid_file + ".tmp " + pid_file +
                                                     "; exec sleep 30"},
                               std::nullopt, 0});
    while (!std::filesystem::exists(pid_file)) usleep(1000);
    raise(SIGKILL);
    // Only reached if raise returns. _exit skips the exit handlers and buffers inherited from the
    // test process.
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(parent, &status, 0), parent);
  // The file holds the shell's pid, which exec sleep kept, so it names the sleeping child.
  const std::string child = "/proc/" + Read(pid_file).substr(0, Read(pid_file).find('\n')) + "/stat";
  std::string state = Read(child);
  for (int waited = 0; waited < 200 && !state.empty() && state.find(") Z ") == std::string::npos; ++waited) {
    usleep(10000);
    state = Read(child);
  }
  EXPECT_TRUE(state.empty() || state.find(") Z ") != std::string::npos) << "still running: " << state;
}

// Both children would sleep 30 s. A single absolute deadline covers them, so the second Wait has
// almost nothing left once the first returns.
TEST(StartProcess, SeveralRunAtOnceUnderOneDeadline) {
  const unsigned start = ClockMs();
  auto first = StartProcess({{"/bin/sh", "-c", "exec sleep 30"}, std::nullopt, 0});
  auto second = StartProcess({{"/bin/sh", "-c", "exec sleep 30"}, std::nullopt, 0});
  // The deadline is an absolute time on SystemClock, shared by both Waits, not a per-child
  // duration.
  const std::uint64_t deadline = SystemClock().NowMs() + 500;
  EXPECT_EQ(first->Wait(deadline, {}).outcome, ProcessOutcome::kTimedOut);
  EXPECT_EQ(second->Wait(deadline, {}).outcome, ProcessOutcome::kTimedOut);
  EXPECT_LT(ClockMs() - start, 1000u) << "two hung children cost one time limit, not two";
  // A third Wait after the deadline must report kTimedOut again rather than a new or changed
  // outcome.
  EXPECT_EQ(second->Wait(deadline, {}).outcome, ProcessOutcome::kTimedOut) << "a second wait gives the result again";
}

}  // namespace
}  // namespace roamsync
