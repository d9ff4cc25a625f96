#pragma once
// The receiver's own state that is not navigation data: its settings block (read into a .set
// file, written from one), its user name, and its speed histories (downloaded into a text file
// and shown, or cleared). Settings, name and clearing go through the companion tool; the speeds
// are read over the link.
#include <optional>
#include <string>

#include "device/device_session.h"
#include "tools/tool_runner.h"
#include "ui/ui.h"

namespace roamsync {

enum class PageOutcome : std::uint8_t { kDone, kRefused, kFailed, kCancelled };

// Settings into <output folder><tag>.set (op 8).
PageOutcome ReadSettings(ToolContext& tool, DeviceSession& session, Ui& ui, const std::string& output_folder);
// A .set file, named or chosen in the dialog, to the receiver (op 9).
PageOutcome WriteSettings(ToolContext& tool, DeviceSession& session, Ui& ui, const std::string& output_folder,
                          const std::optional<std::string>& file);

// The user name (op 3); shown in both name fields, empty when it could not be read.
PageOutcome ReadUserName(ToolContext& tool, DeviceSession& session, Ui& ui, std::string* name);
// Trailing, then leading blanks removed; more than 13 characters or any but letters, digits and
// blanks is refused with the "Invalid username" box and nothing is sent (op 7).
PageOutcome WriteUserName(ToolContext& tool, DeviceSession& session, Ui& ui, const std::string& typed);
// The name as it is sent: the typed text without its surrounding blanks.
std::string TrimmedUserName(const std::string& typed);

// The two speed histories (MID_READ_SPEEDS_1, keeping at most 1023 bytes, then
// MID_READ_SPEEDS_2, at most 511) into <output folder><tag>_trp.spd, which is then shown. No
// bytes: " Failed " and no file.
PageOutcome ReadSpeeds(DeviceSession& session, Ui& ui, const std::string& output_folder);
// Clearing: op 14, then op 15 (not after a failed op 14).
PageOutcome ClearSpeeds(ToolContext& tool, DeviceSession& session, Ui& ui);

// The bytes a speeds reply gives: min(buffer, reply length) - 1.
std::size_t SpeedBytesKept(std::size_t reply_length, std::size_t buffer);

}  // namespace roamsync
