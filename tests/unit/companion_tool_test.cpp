// The companion tool's command lines and what is read back from its output: the argument
// vector the tool receives, the text the log shows (blanks as they stand), the output-folder
// rule, the output letters, the stem rule and the error names.
#include <gtest/gtest.h>

#include "tools/companion_tool.h"
#include "tools/logger.h"

namespace roamsync {
namespace {

using Args = std::vector<std::string>;

// Each row fixes three things BuildToolCommand returns for port 3 and output folder "/out/": the
// argument vector the tool receives, the log text with its blanks exactly as they stand, and the
// time limit in seconds. The log text is not the arguments joined by single blanks, since several
// rows double a blank and quote paths, so both are compared separately. Only the log-body read
// gets 300 seconds and the bare version query 10; every other op gets 30.
TEST(CompanionTool, TheSixteenCommandLines) {
  ToolArguments v;
  // first is the input file, used as given by the write-settings and conversion ops. second is the
  // output name, which only the read ops prefix with "/out/". text is the user name to write, and
  // letters follow "-F" in the conversion ops.
  v.first = "/in/x.sbp";
  v.second = "a.sbp";
  v.text = "JOHN DOE";
  v.letters = "GW";
  struct Case {
    ToolOp op;
    Args arguments;
    const char* shown;
    unsigned limit;
  } cases[] = {
      {ToolOp::kReadLogBody, {"-C", "3", "-L", "/out/a.sbp"}, "-C 3  -L \"/out/a.sbp\" ", 300},
      {ToolOp::kReadLogHeader, {"-C", "3", "-R", "SBPH", "/out/a.sbp"}, "-C 3  -R SBPH \"/out/a.sbp\" ", 30},
      {ToolOp::kReadUserName, {"-C", "3", "-R", "U", "NULL"}, "-C 3 -R U NULL", 30},
      {ToolOp::kPortVersion, {"-C", "3", "-V"}, "-C 3 -V ", 30},
      {ToolOp::kReadMaxSpeeds, {"-C", "3", "-R", "SPDB", "/out/a.sbp"}, "-C 3  -R SPDB \"/out/a.sbp\" ", 30},
      {ToolOp::kReadAverageSpeeds, {"-C", "3", "-R", "SPDT", "/out/a.sbp"}, "-C 3  -R SPDT \"/out/a.sbp\" ", 30},
      {ToolOp::kWriteUserName, {"-C", "3", "-W", "U", "JOHN DOE"}, "-C 3 -W U  \"JOHN DOE\" ", 30},
      {ToolOp::kReadSettings, {"-C", "3", "-R", "S", "/out/a.sbp"}, "-C 3 -R  S  \"/out/a.sbp\" ", 30},
      {ToolOp::kWriteSettings, {"-C", "3", "-W", "S", "/in/x.sbp"}, "-C 3 -W  S  \"/in/x.sbp\" ", 30},
      {ToolOp::kConvertLog, {"-FGW", "SBP", "/in/x.sbp", "a.sbp"}, "-FGW SBP \"/in/x.sbp\"  \"a.sbp\" ", 30},
      {ToolOp::kConvertCardLog, {"-FGW", "SBN", "/in/x.sbp", "a.sbp"}, "-FGW SBN \"/in/x.sbp\"  \"a.sbp\" ", 30},
      {ToolOp::kConvertWaypoints, {"-FGW", "W", "/in/x.sbp", "a.sbp"}, "-FGW W \"/in/x.sbp\"  \"a.sbp\" ", 30},
      {ToolOp::kConvertTrack, {"-FGW", "T", "/in/x.sbp", "a.sbp"}, "-FGW T \"/in/x.sbp\"  \"a.sbp\" ", 30},
      {ToolOp::kClearMaxSpeeds, {"-C", "3", "-D", "SPDMAX"}, "-C 3  -D SPDMAX ", 30},
      {ToolOp::kClearAverageSpeeds, {"-C", "3", "-D", "SPDMAXAVG"}, "-C 3  -D SPDMAXAVG ", 30},
      {ToolOp::kVersion, {"-V"}, "-V ", 10},
  };
  // Streaming the op's numeric value into each failure message names the row that broke.
  for (const auto& c : cases) {
    const ToolCommandLine line = BuildToolCommand(c.op, 3, v, "/out/");
    EXPECT_EQ(line.arguments, c.arguments) << static_cast<int>(c.op);
    EXPECT_EQ(line.shown, c.shown) << static_cast<int>(c.op);
    EXPECT_EQ(line.limit_seconds, c.limit) << static_cast<int>(c.op);
  }
}

TEST(CompanionTool, FileArgumentsAndLetters) {
  // The output folder goes in front of a relative file of ops 1 to 8 only; an absolute one and
  // the files of ops 9 to 13 stay as given; a name with blanks and quotes stays one argument.
  ToolArguments v;
  v.second = "/elsewhere/b.sbp";
  EXPECT_EQ(BuildToolCommand(ToolOp::kReadLogHeader, 4, v, "/out/").arguments.back(), "/elsewhere/b.sbp");
  v.first = "a.set";
  EXPECT_EQ(BuildToolCommand(ToolOp::kWriteSettings, 4, v, "/out/").arguments.back(), "a.set");
  // The check is on the argument vector, so this name reaches the tool as one element with "/out/"
  // in front and its quotes, blanks, "$(...)" and ";" untouched, not quoted or escaped.
  v.second = "we \"ird\" $(touch x); -n.sbp";
  EXPECT_EQ(BuildToolCommand(ToolOp::kReadLogBody, 4, v, "/out/").arguments.back(), "/out/we \"ird\" $(touch x); -n.sbp");

  // The five flags give the letters N, G, K, P and W in that fixed order, each only when set. So
  // {false, true, false, false, true} gives "GW", and all false gives an empty string.
  struct Letters {
    OutputChoices outputs;
    const char* letters;
  } letters[] = {
      {{true, true, true, true, true}, "NGKPW"},
      {{false, true, false, false, true}, "GW"},
      {{false, false, false, false, false}, ""},
  };
  for (const auto& l : letters) EXPECT_EQ(OutputTypeLetters(l.outputs), l.letters);
  v.letters = "GW";
  // The shown text starts with "-F", the letters, one blank and the waypoint letter W.
  EXPECT_EQ(BuildToolCommand(ToolOp::kConvertWaypoints, 4, v, "/out/").shown.substr(0, 6), "-FGW W");
}

// The version is the text after the first line feed, up to the next one and cut to 20 characters;
// without a line feed nothing is read. The user name is the text between a pair of double quotes,
// cut to 13 characters; with no closing quote nothing is read.
TEST(CompanionTool, WhatIsReadFromTheToolsOutput) {
  EXPECT_EQ(VersionFromOutput("rsx companion tool\nV2.10(R1201)\n"), "V2.10(R1201)");
  EXPECT_EQ(VersionFromOutput("first\n0123456789012345678901234"), "01234567890123456789") << "20 characters";
  EXPECT_EQ(VersionFromOutput("> iRESCOM3"), std::nullopt) << "no line feed: nothing read";
  EXPECT_EQ(UserNameFromOutput("User name: \"ROAMER\"\n"), "ROAMER");
  EXPECT_EQ(UserNameFromOutput("\"ABCDEFGHIJKLMNOP\""), "ABCDEFGHIJKLM") << "13 characters";
  EXPECT_EQ(UserNameFromOutput("User name: \"ROAMER"), std::nullopt);
}

// Codes 5, 242 and 255 sit next to named codes 4 and 243 yet map to "UNDEF ERROR", so the names
// come from individual codes, not from ranges.
TEST(CompanionTool, ErrorNames) {
  struct Case {
    int code;
    const char* name;
  } cases[] = {{0, "CMD_SUCCESS"}, {4, "ERROR_PARM_NUM"}, {129, "ERROR_OPEN_PORT_FAILED"}, {150, "ERROR_FORMAT"},
               {243, "ERROR_CMD_TIMEOUT"}, {5, "UNDEF ERROR"}, {242, "UNDEF ERROR"}, {255, "UNDEF ERROR"}};
  for (const auto& c : cases) EXPECT_EQ(ToolErrorName(c.code), c.name) << c.code;
}

// The extension is matched only at the end of the last path component, so ".sbp" in a folder name
// is ignored. It matches as given or in all capitals (".SBP"), but not in mixed case (".Sbp"), and
// not when another extension follows it.
TEST(Logger, StemsAreCutAtTheFileNamesOwnExtension) {
  struct Case {
    const char* path;
    std::optional<std::string> stem;
  } cases[] = {
      {"/t/log.sbp/x.SBP", "/t/log.sbp/x"},
      {"/t/a.sbp", "/t/a"},
      {"/t/a.b.sbp", "/t/a.b"},
      {"/t/a.sbp.txt", std::nullopt},
      {"/t/noext", std::nullopt},
      {"/t/a.Sbp", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(OutputStem(c.path, ".sbp"), c.stem) << c.path;
  // The pause is half the given value, rounded down, plus 10 ms. For example, 7 gives 3 + 10 = 13,
  // and 20000 gives 10000 + 10 = 10010.
  EXPECT_EQ(DeletePauseMs(20000), 10010u);
  EXPECT_EQ(DeletePauseMs(0), 10u);
  EXPECT_EQ(DeletePauseMs(7), 13u);
}

}  // namespace
}  // namespace roamsync
