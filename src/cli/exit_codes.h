#pragma once
// Exit statuses of roamsync.
namespace roamsync::exit_code {
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;          // the operation ran and failed
inline constexpr int kUsage = 2;           // bad command line
inline constexpr int kPortNotOpened = 3;   // "Failed to open COM port "
inline constexpr int kNoDevice = 4;        // "No GPS device detected!"
inline constexpr int kUpdateRequired = 5;  // "Firmware update required"
}  // namespace roamsync::exit_code
