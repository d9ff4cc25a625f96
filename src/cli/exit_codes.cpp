/*
 * Maps connect and download results onto the process exit statuses declared with them, so each
 * result becomes a status in one place.
 */
#include "cli/exit_codes.h"

namespace roamsync {

int ExitStatusOf(ConnectResult result) {
  switch (result) {
    case ConnectResult::kConnected: return exit_code::kOk;
    case ConnectResult::kOpenFailed: return exit_code::kPortNotOpened;
    case ConnectResult::kNoDevice: return exit_code::kNoDevice;
    case ConnectResult::kUpdateRequired: return exit_code::kUpdateRequired;
    case ConnectResult::kLinkLost: return exit_code::kFailed;
    case ConnectResult::kCancelled: return exit_code::kCancelled;
  }
  // Reached only for a value outside the listed enumerators.
  return exit_code::kFailed;
}

// A failed connect reports the cause of the last connect attempt, so a missing receiver gives 4
// rather than 1. A refused download counts as a usage error (2), and every partial, aborted or
// lost transfer gives 1.
int ExitStatusOf(DownloadResult result, ConnectResult last_connect) {
  switch (result) {
    case DownloadResult::kDone: return exit_code::kOk;
    case DownloadResult::kConnectFailed: return ExitStatusOf(last_connect);
    case DownloadResult::kRefused: return exit_code::kUsage;
    case DownloadResult::kAborted:
    case DownloadResult::kOutOfMemory:
    case DownloadResult::kTrackIncomplete:
    case DownloadResult::kIncomplete:
    case DownloadResult::kLinkLost: return exit_code::kFailed;
    case DownloadResult::kCancelled: return exit_code::kCancelled;
  }
  return exit_code::kFailed;
}

}  // namespace roamsync
