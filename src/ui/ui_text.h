#pragma once
// The two-language string table: 72 rows, row 0 empty; rows 1-36 captions, 37-71 messages.
// Rows 59-69 carry their own surrounding blanks because callers join them with other texts.
#include <array>
#include <string_view>

namespace roamsync {

inline constexpr int kLanguageEnglish = 0;
inline constexpr int kLanguageChinese = 1;  // Traditional Chinese, UTF-8
inline constexpr int kUiTextRows = 72;

// One row: the English text and its Traditional Chinese translation.
struct UiTextRow {
  std::string_view english;
  std::string_view chinese;
};

// The text of a row in the given language, or English when that slot is empty; empty for row
// 0 and for rows outside the table. For message boxes.
std::string_view UiText(int row, int language);
// The text of a row in the given language without fallback. For captions and log lines.
std::string_view UiTextIn(int row, int language);

// The selection rule of the two functions above, over any row (tests use a row with an empty
// translation; the table itself has none).
std::string_view SelectUiText(const UiTextRow& row, int language, bool english_fallback);

// The rows by name; the value of each is its row number.
enum class TextId : int {
  kNone = 0,
  kAbout = 1, kAutoSequence, kBackup, kClear, kClone, kCommandExecution, kConnect, kConvert, kDelete,
  kDeviceInfo, kDisconnect, kExit, kLoggerSbp, kLogData, kMisc, kModel, kNaming, kRoamData, kOutput,
  kPort, kPrefix, kProgress, kRead, kRestore, kRoute, kSdCard, kSerialNum, kSettings, kSetup,
  kSpeedSprite, kTrack, kTrackBin, kUsername, kWaypoint, kWaypointBin, kWrite,
  kNoOutputTypes = 37, kFailedToOpenPort, kMemoryAllocation, kDataReadSuccessfully, kFailedToReadData,
  kFailedToDeleteWaypoint, kAllWaypointsDeleted, kAllRoutesDeleted, kFailedToDeleteRoutes, kFileAccessError,
  kDevicePluggedIn, kCheckPort, kDeviceUnplugged, kInvalidFileName, kNoDataSelected, kInvalidUsername,
  kFileDoesNotExist, kConnectionFailed, kDeviceFound, kNoDevice, kFirmwareUpdate, kInvalidPointsSkipped,
  kCreate = 59, kFound, kSucceeded, kFailed, kError, kOverwrite, kAbort, kExist, kFile, kOpen, kClosed,
  kDataUploadSuccessfully = 70, kDeviceRestarting = 71,
};
static_assert(static_cast<int>(TextId::kDeviceRestarting) == kUiTextRows - 1, "every row has a name");
static_assert(static_cast<int>(TextId::kInvalidPointsSkipped) == 58 && static_cast<int>(TextId::kClosed) == 69);

inline std::string_view UiText(TextId id, int language) { return UiText(static_cast<int>(id), language); }
inline std::string_view UiTextIn(TextId id, int language) { return UiTextIn(static_cast<int>(id), language); }

}  // namespace roamsync
