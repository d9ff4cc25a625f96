#pragma once
// The controls whose captions follow the language, in the order the window registers them.
// At most 128 entries may be registered; these are the 45 of the main window.
#include <array>
#include <string_view>

namespace roamsync {

struct CaptionEntry {
  std::string_view control;  // object name of the control
  int row;                   // string-table row of its caption
};

inline constexpr std::size_t kCaptionRegistryCapacity = 128;

inline constexpr std::array<CaptionEntry, 45> kMainWindowCaptions = {{
    {"BitBtn_About", 1},         {"Label10", 2},
    {"BitBtn_Backup", 3},        {"BitBtn_Del_Max_speeds", 4},
    {"CloneCommands", 5},        {"GroupBox_command_execution", 6},
    {"Button_Connect", 7},       {"BitBtn_SBP_Conversion", 8},
    {"BitBtnDel", 9},            {"BitBtn_LOGDATA_DEL", 9},
    {"GroupBoxDevice", 10},      {"BitBtn_Exit", 12},
    {"GroupBox_Logger", 13},     {"LogData", 14},
    {"Label_LogData", 14},       {"Misc", 15},
    {"Label_Model", 16},         {"GroupBox_Naming", 17},
    {"WRT_Data", 18},            {"GroupBox_Output", 19},
    {"Label2", 20},              {"Label9", 21},
    {"Progress", 22},            {"BitBtnRead", 23},
    {"BitBtn_Read_settings", 23}, {"BitBtn_Read_datalogger", 23},
    {"BitBtn_Read_Username", 23}, {"BitBtn_Read_Max_Speeds", 23},
    {"BitBtnRestore", 24},       {"Label_Route", 25},
    {"GroupBox_SD", 26},         {"Label_Serial_Num", 27},
    {"DeviceSettings", 28},      {"GroupBox_Setup", 29},
    {"SpeedSprite", 30},         {"Label_Track", 31},
    {"GroupBox_TRK", 32},        {"Label_Username", 33},
    {"UserName", 33},            {"Label_Waypoint", 34},
    {"GroupBox_WPT", 35},        {"BitBtnWrite", 36},
    {"BitBtn_Write_Settings", 36}, {"BitBtnWrite", 36},
    {"BitBtn_Write_username", 36},
}};

}  // namespace roamsync
