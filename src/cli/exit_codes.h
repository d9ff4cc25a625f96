#pragma once
// Exit statuses of roamsync, and the one place results become them.
#include "device/device_session.h"
#include "navdata/download.h"

namespace roamsync::exit_code {
inline constexpr int kOk = 0;
inline constexpr int kFailed = 1;          // the operation ran and failed, or is not complete
inline constexpr int kUsage = 2;           // bad command line
inline constexpr int kPortNotOpened = 3;   // "Failed to open COM port "
inline constexpr int kNoDevice = 4;        // "No GPS device detected!"
inline constexpr int kUpdateRequired = 5;  // "Firmware update required"
inline constexpr int kCancelled = 130;     // stopped by Ctrl-C, as the shell reports a SIGINT
}  // namespace roamsync::exit_code

namespace roamsync {

// The status of a connect that did not succeed (kOk for one that did).
int ExitStatusOf(ConnectResult result);
// The status of a download; last_connect tells why a failed connect failed.
int ExitStatusOf(DownloadResult result, ConnectResult last_connect);

}  // namespace roamsync
