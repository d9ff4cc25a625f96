/*
 * Holds the English and Traditional Chinese rows of the string table and picks one text from a row
 * by language after bounds-checking the row number; the caller decides whether an empty
 * translation falls back to English.
 */
#include "ui/ui_text.h"

namespace roamsync {

namespace {
// The index equals the row number and the TextId value, so the empty first row keeps kAbout at
// index 1; inserting a row here misaligns every later TextId unless the enum moves with it.
constexpr std::array<UiTextRow, kUiTextRows> kRows = {{
    {"", ""},
    {"About", "關於"},
    {"Auto sequence", "自動序號"},
    {"Backup", "備份"},
    {"Clear", "清除"},
    {"Clone", "複製"},
    {"Command Execution", "執行命令"},
    {"Connect", "連線"},
    {"Convert", "轉換"},
    {"Delete", "刪除"},
    {"Device Info", "裝置資訊"},
    {"Disconnect", "中斷連線"},
    {"Exit", "結束"},
    {"Logger(SBP)", "記錄器(SBP)"},
    {"Log Data", "記錄資料"},
    {"Misc", "其他"},
    {"Model", "型號"},
    {"Naming", "命名"},
    {"Roam Data", "漫遊資料"},
    {"Output", "輸出"},
    {"Port", "連接埠"},
    {"Prefix", "前置字"},
    {"Progress", "進度"},
    {"Read", "讀取"},
    {"Restore", "還原"},
    {"route", "路線"},
    {"SD Card(SBN/TXT)", "SD 記憶卡(SBN/TXT)"},
    {"Serial Num", "序號"},
    {"Settings", "設定"},
    {"Setup", "設置"},
    {"Speed Sprite", "速度精靈"},
    {"Track", "航跡"},
    {"Track(TRK.BIN)", "航跡(TRK.BIN)"},
    {"Username", "使用者名稱"},
    {"Waypoint", "航點"},
    {"Waypoint(WPT.BIN)", "航點(WPT.BIN)"},
    {"Write", "寫入"},
    {"No output file types selected error!\r\nPlease select file types in [Misc].",
     "未選擇輸出檔案類型！\r\n請在 [其他] 中選擇檔案類型。"},
    {"Failed to open COM port ", "無法開啟 COM 連接埠 "},
    {"Memory allocation error", "記憶體配置錯誤"},
    {"Data read successfully", "資料讀取成功"},
    {"Failed to read data", "資料讀取失敗"},
    {"Failed to delete waypoint", "刪除航點失敗"},
    {"All waypoints deleted", "已刪除所有航點"},
    {"All routes deleted", "已刪除所有路線"},
    {"Failed to delete routes", "刪除路線失敗"},
    {"File access error ", "檔案存取錯誤 "},
    {"Device plugged in", "裝置已插入"},
    {"Please check COM port!", "請檢查 COM 連接埠！"},
    {"Device unplugged", "裝置已拔除"},
    {"Invalid file name", "無效的檔案名稱"},
    {"No data items selected!", "未選擇資料項目！"},
    {"Invalid username", "無效的使用者名稱"},
    {"File does not exist!", "檔案不存在！"},
    {"Roamsync connection failed!\r\n Device not in Roamsync mode\r\nor wrong port selected",
     "Roamsync 連線失敗！\r\n 裝置不在 Roamsync 模式\r\n或選擇了錯誤的連接埠"},
    {"GPS device found", "已找到 GPS 裝置"},
    {"No GPS device detected!", "未偵測到 GPS 裝置！"},
    {"Firmware update required", "需要更新韌體"},
    {"Invalid points skipped", "已略過無效的點"},
    {" Create", " 建立"},
    {" Found ", " 找到 "},
    {" Succeeded ", " 成功 "},
    {" Failed ", " 失敗 "},
    {" Error ", " 錯誤 "},
    {" Overwrite ", " 覆寫 "},
    {" Abort ", " 中止 "},
    {" Exist ", " 已存在 "},
    {" File ", " 檔案 "},
    {" Open ", " 開啟 "},
    {" Closed ", " 關閉 "},
    {"Data upload successfully", "資料上傳成功"},
    {"GPS Device is restarting", "GPS 裝置正在重新啟動"},
}};
}  // namespace

// Only the lowest bit of language counts: 0, 2 or 4 selects English, and 1 or 3 selects Chinese.
std::string_view SelectUiText(const UiTextRow& row, int language, bool english_fallback) {
  if ((language & 1) == kLanguageEnglish) return row.english;
  // Falls back only on request; UiTextIn passes false, so there an empty translation stays empty.
  if (row.chinese.empty() && english_fallback) return row.english;
  return row.chinese;
}

std::string_view UiText(int row, int language) {
  // Row 0 and any number outside 1 to 71 give an empty view, so kNone yields no text in either
  // language.
  if (row <= 0 || row >= kUiTextRows) return {};
  return SelectUiText(kRows[static_cast<std::size_t>(row)], language, true);
}

// Differs from UiText only in the fallback flag; the returned views point into the constant table,
// so they stay valid for the whole run of the program.
std::string_view UiTextIn(int row, int language) {
  if (row <= 0 || row >= kUiTextRows) return {};
  return SelectUiText(kRows[static_cast<std::size_t>(row)], language, false);
}

}  // namespace roamsync
