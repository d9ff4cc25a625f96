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

// Row numbers that code refers to by name.
namespace text {
inline constexpr int kCommandExecution = 6;
inline constexpr int kConnect = 7;
inline constexpr int kDisconnect = 11;
inline constexpr int kFailedToOpenPort = 38;
inline constexpr int kDevicePluggedIn = 47;
inline constexpr int kCheckPort = 48;
inline constexpr int kDeviceUnplugged = 49;
inline constexpr int kConnectionFailed = 54;
inline constexpr int kDeviceFound = 55;
inline constexpr int kNoDevice = 56;
inline constexpr int kFirmwareUpdate = 57;
}  // namespace text

}  // namespace roamsync
