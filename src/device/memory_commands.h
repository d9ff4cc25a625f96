#pragma once
// The commands on the receiver's flash: the service panel's Read, Check, Program, Upload BIX
// and InternalBoot, and Backup and Restore. Each is one link session (Connect .. Disconnect),
// asks for its file through the Ui's dialogs, logs what it did and says how it ended. Every
// write is verified afterwards against the receiver's own checksums.
#include <cstdint>
#include <string>

#include "device/device_session.h"
#include "ui/ui.h"

namespace roamsync {

enum class MemoryOutcome : std::uint8_t {
  kDone,
  kConnectFailed,  // nothing was done; Connect said why
  kRefused,        // a file that cannot be used, or a dialog cancelled: the receiver was not written
  kFailed,         // a step failed, a write did not verify, or a read stopped short
  kCancelled,
  kLinkLost,
};

// "0x" hexadecimal or decimal, as the panel's fields and the command line take addresses and
// lengths; none for anything else (or beyond 32 bits).
std::optional<std::uint32_t> ParseMemoryNumber(const std::string& text);
// The message for a field that is not such a number.
std::string BadNumberMessage(const std::string& field, const std::string& text);

// Read: the range into a file chosen in the save dialog (an existing file becomes its .BAK).
MemoryOutcome MemoryReadCommand(DeviceSession& session, Ui& ui, std::uint32_t address, std::uint32_t length,
                                const std::string& folder);
// Check: the receiver's sum over the range; sum receives it.
MemoryOutcome MemoryCheckCommand(DeviceSession& session, Ui& ui, std::uint32_t address, std::uint32_t length,
                                 std::uint32_t* sum);
// Program: a file chosen in the open dialog, erased over and written at address, then verified.
// The file is checked first: one that cannot be read, is empty or does not lie within the
// receiver's memory window and track area (or the image area) is refused before any erase.
MemoryOutcome MemoryProgramCommand(DeviceSession& session, Ui& ui, std::uint32_t address, const std::string& folder);
// Upload BIX: the same at the scrambled-image area.
MemoryOutcome UploadBixCommand(DeviceSession& session, Ui& ui, const std::string& folder);
// InternalBoot: "INTERNAL BOOT OK" when the receiver answered.
MemoryOutcome InternalBootCommand(DeviceSession& session, Ui& ui);

// Backup: the memory window into a .dat file. A read that stopped early is " Failed ", with what
// was read still offered for saving.
MemoryOutcome BackupCommand(DeviceSession& session, Ui& ui, const std::string& folder);
// Restore: a .dat file of exactly the window's size into the window (blank 64 KiB blocks are
// not sent), verified, then the receiver restarts; the connected toggle is cleared.
MemoryOutcome RestoreCommand(DeviceSession& session, Ui& ui, const std::string& folder, bool& connected_toggle);

}  // namespace roamsync
