// The parts of the session layer that are pure: version texts, gauges, tags, port texts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "device/connect.h"
#include "device/version_text.h"
#include "link/port_map.h"
#include "ui/port_list.h"
#include "ui/ui_text.h"

namespace roamsync {
namespace {

// Each case starts from a given version, so the test shows which fields a text overwrites and
// which it leaves alone. Digits after the comma are read as hex: "2A" gives 42, "20" gives 32,
// "10" gives 16, "21" gives 33. A single digit after "V1." counts as tens, so "V1.2" gives 120. In
// these cases number 130 brings a log capacity of 16384, while 120 and 129 bring 20480.
TEST(ParseVersionText, ReadsNumberFeatureLevelAndLogCapacity) {
  struct Case {
    const char* legend;
    std::string text;
    FirmwareVersion before;
    FirmwareVersion expected;
  } cases[] = {
      {"current firmware", "V1.30(B1234),2A", {0, 20, 20480}, {130, 42, 16384}},
      {"one digit, no comma keeps the feature level", "V1.2", {0, 33, 16384}, {120, 33, 20480}},
      {"1.29 keeps the old log", "V1.29,20", {0, 20, 20480}, {129, 32, 20480}},
      {"no V1. keeps the number", "X2.00,10", {130, 20, 16384}, {130, 16, 16384}},
      {"letter after V1. keeps the number", "V1.x0,21", {125, 20, 20480}, {125, 33, 20480}},
      {"nothing after V1.", "V1.", {131, 20, 16384}, {131, 20, 16384}},
  };
  for (const auto& c : cases) {
    FirmwareVersion version = c.before;
    ParseVersionText(c.text, version);
    EXPECT_EQ(version.number, c.expected.number) << c.legend;
    EXPECT_EQ(version.feature_level, c.expected.feature_level) << c.legend;
    EXPECT_EQ(version.log_capacity, c.expected.log_capacity) << c.legend;
  }
}

// Percent is count * 100 / capacity, truncated: 799 of 1000 gives 79 and 6554 of 8192 gives 80.
// With red_at_80 set, 80 is already red. Without it, 80 stays green and only 81 (6636 of 8192) or
// more turns red.
TEST(MakeGauge, PercentagesAndColours) {
  struct Case {
    const char* legend;
    int count, capacity;
    bool red_at_80;
    int percent;
    GaugeColour colour;
  } cases[] = {
      {"800 waypoints", 800, 1000, true, 80, GaugeColour::kRed},
      {"799 waypoints", 799, 1000, true, 79, GaugeColour::kGreen},
      {"16 routes", 16, 20, true, 80, GaugeColour::kRed},
      {"6554 track points stay green", 6554, 8192, false, 80, GaugeColour::kGreen},
      {"6636 track points", 6636, 8192, false, 81, GaugeColour::kRed},
      {"full log", 16384, 16384, false, 100, GaugeColour::kRed},
  };
  for (const auto& c : cases) {
    const Gauge g = MakeGauge(c.count, c.capacity, c.red_at_80);
    EXPECT_EQ(g.percent, c.percent) << c.legend;
    EXPECT_EQ(g.colour, c.colour) << c.legend;
  }
}

TEST(DeviceInfoDisplay, FollowsTheRecordAndTheModel) {
  FrameReceiver rx;
  DeviceSession session(rx, {});
  session.model = Model::kPx16;
  DeviceInfo info;
  // Multi-byte fields are read low byte first: 0x20, 0x03 gives 0x0320 = 800, and 0x9A, 0x19 gives
  // 0x199A = 6554.
  info.bytes[0] = 0x20, info.bytes[1] = 0x03;  // 800 waypoints
  info.bytes[12] = 0x9A, info.bytes[13] = 0x19;  // 6554 track points
  info.bytes[8] = 0x39, info.bytes[9] = 0x30;  // serial 12345
  info.bytes[14] = 17;
  info.set_user_name("BOB");
  const DeviceInfoDisplay shown = MakeDeviceInfoDisplay(session, info);
  // The model text keeps a trailing blank, and the serial is padded with zeros to eight digits.
  EXPECT_EQ(shown.model, "Roam PX16 ");
  EXPECT_EQ(shown.serial, "00012345");
  EXPECT_EQ(shown.waypoints, "800");
  EXPECT_EQ(shown.gauges[kGaugeWaypoints].colour, GaugeColour::kRed);
  EXPECT_EQ(shown.gauges[kGaugeTrack].percent, 80);
  EXPECT_EQ(shown.gauges[kGaugeTrack].colour, GaugeColour::kGreen);
  // Byte 14 holds the record's format version. The cases of CheckDeviceInfo below read the log
  // count at format 20 but not at 19, and 17 is below that too.
  EXPECT_FALSE(shown.log_records.has_value()) << "format version 17 has no valid log count";
}

TEST(CheckDeviceInfo, ShortOrImpossibleRecordsAreNotDeviceInformation) {
  // The version text "V1.30(B1234),2A" taken for a device record reads as 12630 waypoints.
  const std::string version = "V1.30(B1234),2A";
  std::vector<std::uint8_t> version_bytes(version.begin(), version.end());
  version_bytes.resize(32, 0);
  // Builds a 32-byte record with waypoints low byte first at 0 and 1, routes at 2, format at 14
  // and the log count low byte first at 30 and 31.
  auto record = [](std::uint16_t waypoints, std::uint8_t routes, std::uint16_t format, std::uint16_t log) {
    std::vector<std::uint8_t> r(32, 0);
    r[0] = static_cast<std::uint8_t>(waypoints), r[1] = static_cast<std::uint8_t>(waypoints >> 8);
    r[2] = routes;
    r[14] = static_cast<std::uint8_t>(format);
    r[30] = static_cast<std::uint8_t>(log), r[31] = static_cast<std::uint8_t>(log >> 8);
    return r;
  };
  struct Case {
    const char* legend;
    std::vector<std::uint8_t> reply;
    InfoStatus status;
  } cases[] = {
      {"full capacities", record(1000, 20, 20, 20480), InfoStatus::kOk},
      {"a longer reply is taken as far as the record goes", [&] { auto r = record(1, 1, 20, 1); r.resize(40); return r; }(),
       InfoStatus::kOk},
      {"31 bytes", std::vector<std::uint8_t>(31, 0), InfoStatus::kShortRecord},
      {"version text taken for a record", version_bytes, InfoStatus::kImplausible},
      {"1001 waypoints", record(1001, 0, 20, 0), InfoStatus::kImplausible},
      {"21 routes", record(0, 21, 20, 0), InfoStatus::kImplausible},
      {"log count beyond any capacity", record(0, 0, 20, 20481), InfoStatus::kImplausible},
      {"log count of an old format is not read", record(0, 0, 19, 65535), InfoStatus::kOk},
  };
  // Below 32 bytes a reply is kShortRecord. Beyond 32 only the first 32 bytes count. Counts above
  // 1000 waypoints, 20 routes or a log of 20480 make a record kImplausible, but the log field is
  // not checked when the format is too old to have one.
  for (const auto& c : cases) EXPECT_EQ(CheckDeviceInfo(c.reply).status, c.status) << c.legend;
}

TEST(FormatDeviceTag, JoinsTrimmedUserSerialDateAndTime) {
  EXPECT_EQ(FormatDeviceTag("TEST", "00012345", 2010, 8, 26, 15, 30, 0), "TEST_00012345_20100826_153000");
  EXPECT_EQ(FormatDeviceTag("  MY GPS  ", "00000007", 2026, 1, 2, 3, 4, 5), "MY GPS_00000007_20260102_030405");
  // A name that would lead a file out of its folder keeps to it.
  EXPECT_EQ(FormatDeviceTag("../../PWN", "00000007", 2026, 1, 2, 3, 4, 5), "______PWN_00000007_20260102_030405");
  EXPECT_EQ(FormatDeviceTag("/tmp/x", "00000007", 2026, 1, 2, 3, 4, 5), "_tmp_x_00000007_20260102_030405");
}

TEST(PortText, NumberAfterTheFirstThreeCharacters) {
  struct Case {
    std::string text;
    int number;
  } cases[] = {{"COM7", 7}, {"COM  7", 7}, {"COM 12", 12}, {"COM255", 255}, {"COM256", 0},
               {"COM", 0},  {"COMx", 0},   {"/dev/ttyUSB0", 0}, {"", 0}};
  // The number may be preceded by blanks and must lie in 1..255, otherwise the result is 0.
  // "/dev/ttyUSB0" has no number after its first three characters.
  for (const auto& c : cases) EXPECT_EQ(PortNumberFromText(c.text), c.number) << '"' << c.text << '"';
  // PortDisplayName right-aligns the number in three columns, the inverse of the lenient reading
  // above.
  EXPECT_EQ(PortDisplayName(3), "COM  3");
  EXPECT_EQ(PortDisplayName(12), "COM 12");
  EXPECT_EQ(PortDisplayName(255), "COM255");
}

TEST(PortText, CommandLineNamesAreCheckedStrictly) {
  struct Case {
    std::string text;
    std::optional<int> number;
  } cases[] = {{"COM9", 9},          {"com9", 9},          {"Com255", 255},      {"COM1", 1},
               {"COM0", std::nullopt}, {"COM256", std::nullopt}, {"COMx", std::nullopt}, {"", std::nullopt},
               {"COM09", std::nullopt}, {"xyz9", std::nullopt}, {"COM 9", std::nullopt}, {"COM9x", std::nullopt},
               {"COM", std::nullopt},   {"COM-1", std::nullopt}, {"COM1000", std::nullopt}};
  // Unlike PortNumberFromText, "COM" may be any case, but blanks, leading zeros, trailing
  // characters and values outside 1..255 all give nullopt.
  for (const auto& c : cases) EXPECT_EQ(ParsePortName(c.text), c.number) << '"' << c.text << '"';
}

TEST(PortMapFromEnvironment, FolderFollowsTheVariablesInOrder) {
  struct Case {
    const char* legend;
    std::map<std::string, std::string> environment;
    std::string folder;
  } cases[] = {
      {"own variable wins", {{"ROAMSYNC_PORTS", "/p"}, {"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/p"},
      {"configuration home next", {{"XDG_CONFIG_HOME", "/x"}, {"HOME", "/h"}}, "/x/roamsync/ports"},
      {"empty values count as unset", {{"ROAMSYNC_PORTS", ""}, {"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}},
       "/h/.config/roamsync/ports"},
      {"nothing known", {}, ""},
  };
  for (const auto& c : cases) {
    // The lambda stands in for the environment lookup, returning nullptr for a name the case does
    // not set.
    const PortMap map = PortMapFromEnvironment([&c](const char* name) -> const char* {
      const auto it = c.environment.find(name);
      return it == c.environment.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(map.folder, c.folder) << c.legend;
    // In every case the device folder is "/dev", whichever variables are set.
    EXPECT_EQ(map.dev_folder, "/dev") << c.legend;
  }
}

TEST(EnumerateSerialPorts, FolderEntriesWinAndDevicesTakeFixedNumbers) {
  namespace fs = std::filesystem;
  // The process id in the folder name keeps runs of the test in parallel processes from sharing
  // files.
  const fs::path root = fs::temp_directory_path() / ("roamsync-portmap-" + std::to_string(getpid()));
  fs::create_directories(root / "ports");
  fs::create_directories(root / "dev");
  // Only COMn entries with a valid number survive, so "notaport", "COMabc" and "COM0" are dropped.
  for (const char* name : {"COM3", "COM12", "COM1", "notaport", "COMabc", "COM0"}) std::ofstream(root / "ports" / name);
  for (const char* name : {"ttyUSB0", "ttyACM0", "ttyACM1", "ttyS0", "tty"}) std::ofstream(root / "dev" / name);

  // Of the device files, ttyUSB0 takes the fixed number 65 and the ttyACM devices take the lowest
  // numbers the folder left free, while ttyS0 and tty are not listed. The result is ordered by
  // number.
  const auto ports = EnumerateSerialPorts(PortMap{(root / "ports").string(), (root / "dev").string()});
  std::vector<std::pair<int, std::string>> got;
  for (const auto& p : ports) got.emplace_back(p.number, fs::path(p.device_path).filename().string());
  const std::vector<std::pair<int, std::string>> expected = {
      {1, "COM1"}, {2, "ttyACM0"}, {3, "COM3"}, {4, "ttyACM1"}, {12, "COM12"}, {65, "ttyUSB0"}};
  EXPECT_EQ(got, expected) << "ttyACM0 finds COM1 taken and moves on; ttyACM1 finds COM2 taken too";
  fs::remove_all(root);
}

TEST(EnumerateSerialPorts, StopsFillingWhenTheTableIsFull) {
  namespace fs = std::filesystem;
  const fs::path root = fs::temp_directory_path() / ("roamsync-portmap-full-" + std::to_string(getpid()));
  fs::create_directories(root);
  for (int n = 1; n <= 100; ++n) std::ofstream(root / ("COM" + std::to_string(n)));
  // The device folder is empty here, so only the folder entries are enumerated, and 100 of them
  // exceed the table.
  EXPECT_EQ(EnumerateSerialPorts(PortMap{root.string(), ""}).size(), kPortTableCapacity);
  fs::remove_all(root);
}

}  // namespace
}  // namespace roamsync

namespace roamsync {
namespace {

TEST(RebuildPortItems, AnnouncesArrivalsAndRemovals) {
  struct Case {
    const char* legend;
    std::vector<std::string> items;
    std::vector<int> found;
    bool first;
    std::vector<std::string> expected_items;
    std::vector<std::string> messages;
  } cases[] = {
      {"first rebuild is silent and sorted", {"COM 40"}, {3, 12, 1}, true, {"COM  1", "COM  3", "COM 12"}, {}},
      {"a new port among three", {"COM  1", "COM  3", "COM 12"}, {1, 3, 5, 12}, false,
       {"COM  1", "COM  3", "COM  5", "COM 12"}, {"Device plugged in[COM  5].Please check COM port!"}},
      {"a port gone", {"COM  1", "COM  5"}, {1}, false, {"COM  1"}, {"Device unplugged[COM  5].Please check COM port!"}},
      {"one replaced by another: only the removal", {"COM  1", "COM  5"}, {1, 6}, false, {"COM  1", "COM  6"},
       {"Device unplugged[COM  5].Please check COM port!"}},
      {"nothing listed before: no arrival message", {}, {4}, false, {"COM  4"}, {}},
  };
  for (const auto& c : cases) {
    // The first rebuild replaces the items with the found ports, sorted and without messages.
    // Later rebuilds announce each removal, and announce an arrival only when the old list was not
    // empty and nothing was removed in the same rebuild.
    const PortListUpdate update = RebuildPortItems(c.items, c.found, c.first, kLanguageEnglish);
    EXPECT_EQ(update.items, c.expected_items) << c.legend;
    EXPECT_EQ(update.messages, c.messages) << c.legend;
  }
}

}  // namespace
}  // namespace roamsync
