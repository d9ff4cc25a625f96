/*
 * Validates and runs the memory, backup and restore commands. CheckMemoryOptions parses the number
 * strings and the file name before any port is opened. RunMemoryCommand parses them again,
 * dispatches on the action string main filled in, and maps the outcome to an exit status.
 */
#include "cli/memory_cli.h"

#include "cli/exit_codes.h"
#include "device/memory_commands.h"

namespace roamsync {

namespace {
// The address is needed by read, check and program, the length only by read and check; any other
// name yields false.
bool Needs(const MemoryCliOptions& o, const char* what) {
  const std::string& a = o.action;
  if (std::string(what) == "address") return a == "read" || a == "check" || a == "program";
  if (std::string(what) == "length") return a == "read" || a == "check";
  return false;
}
}  // namespace

std::string CheckMemoryOptions(const MemoryCliOptions& options) {
  if (Needs(options, "address") && !ParseMemoryNumber(options.address)) return BadNumberMessage("--addr", options.address);
  if (Needs(options, "length")) {
    const auto length = ParseMemoryNumber(options.length);
    if (!length) return BadNumberMessage("--len", options.length);
    if (*length == 0) return "--len must be more than 0";
    // The address has already parsed above, since every action needing a length also needs an
    // address. Adding in 64 bits lets address 0xFFFFFF00 with length 0x100 end exactly at
    // 0x100000000, which is allowed, while length 0x101 is refused.
    const std::uint64_t end = static_cast<std::uint64_t>(*ParseMemoryNumber(options.address)) + *length;
    if (end > 0x100000000ULL) return "--addr and --len reach past the end of the address space (0xFFFFFFFF)";
  }
  if (options.action != "check" && options.action != "boot" && options.file.empty()) return "the file name is empty";
  return {};
}

int RunMemoryCommand(DeviceSession& session, TerminalUi& ui, const MemoryCliOptions& options) {
  // value_or(0) covers actions that carry no address or length; the rest were checked before.
  const std::uint32_t address = ParseMemoryNumber(options.address).value_or(0);
  const std::uint32_t length = ParseMemoryNumber(options.length).value_or(0);
  // The file name goes to the terminal UI before any command runs; the commands below receive
  // empty paths ({}) here.
  ui.AnswerDialogsWith(options.file);
  bool toggle = false;
  MemoryOutcome outcome = MemoryOutcome::kFailed;
  const std::string& a = options.action;
  if (a == "read") outcome = MemoryReadCommand(session, ui, address, length, {});
  if (a == "check") outcome = MemoryCheckCommand(session, ui, address, length, nullptr);
  if (a == "program") outcome = MemoryProgramCommand(session, ui, address, {});
  if (a == "upload-bix") outcome = UploadBixCommand(session, ui, {});
  if (a == "boot") outcome = InternalBootCommand(session, ui);
  if (a == "backup") outcome = BackupCommand(session, ui, {});
  if (a == "restore") outcome = RestoreCommand(session, ui, {}, toggle);
  ui.FinishProgress();
  switch (outcome) {
    case MemoryOutcome::kDone: return exit_code::kOk;
    case MemoryOutcome::kConnectFailed: return ExitStatusOf(session.last_connect);
    case MemoryOutcome::kCancelled: return exit_code::kCancelled;
    case MemoryOutcome::kRefused:
    case MemoryOutcome::kFailed:
    case MemoryOutcome::kLinkLost: break;
  }
  return exit_code::kFailed;
}

}  // namespace roamsync
