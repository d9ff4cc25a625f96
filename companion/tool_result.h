#pragma once
// How an rsx run ends: its exit code, and for a failure the one line that says why. The
// application knows the codes by number and shows their names, so the numbers never change.
#include <string>
#include <utility>

namespace roamsync::rsx {

inline constexpr int kSuccess = 0;
inline constexpr int kPortUnknown = 1;         // the COM number is not in the port map
inline constexpr int kFileError = 2;           // a named file cannot be read, or is no file name
inline constexpr int kInvalidCommand = 3;      // not one of the sixteen forms
inline constexpr int kArgumentCount = 4;       // a known form with too few or too many arguments
inline constexpr int kSessionFailed = 128;     // a request went unanswered or came back short
inline constexpr int kOpenPortFailed = 129;    // the device behind the port cannot be opened
inline constexpr int kCreateFileFailed = 130;  // an output file cannot be made
inline constexpr int kFirmwareObsolete = 133;  // the receiver's information has no log count
inline constexpr int kNoDevice = 134;          // nothing answered the handshake
inline constexpr int kReadLength = 136;        // a reply longer than anything it may hold
inline constexpr int kFileLength = 138;        // a settings file of the wrong size
inline constexpr int kNameError = 148;         // a user name the receiver cannot hold
inline constexpr int kFormatError = 150;       // an input that is not what its kind says
inline constexpr int kConverterFailed = 151;   // gpsbabel did not make a GPX or KML copy

struct ToolResult {
  int code = kSuccess;
  std::string message;  // empty on success

  bool ok() const { return code == kSuccess; }
  static ToolResult Success() { return {}; }
  static ToolResult Failure(int code, std::string message) { return {code, std::move(message)}; }
};

}  // namespace roamsync::rsx
