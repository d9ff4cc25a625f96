/*
 * Runs the memory commands a person starts: read to file, check, program a file, upload BIX,
 * internal boot, backup and restore. Each command connects, works through the flash calls of
 * device/memory, logs its result and shows its checksum label. Every path past a successful
 * Connect ends in Disconnect before a MemoryOutcome is returned. Programming reads the parts of
 * the erase units around the file and writes them back after the erase. Program and restore both
 * finish by comparing what was written with the receiver's own block sums.
 */
#include "device/memory_commands.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "device/connect.h"
#include "device/memory.h"
#include "link/command_set.h"
#include "link/waiting.h"
#include "ui/output_file.h"
#include "ui/ui_text.h"

namespace roamsync {

namespace {
// Restore sends the file in 64 KiB blocks and skips any block whose bytes are all 0xFF.
constexpr std::uint32_t kRestoreBlock = 0x10000;  // 64 KiB: the unit a restore skips when blank
constexpr std::uint32_t kVerifyBlock = 0x10000;
// Restore pauses this long after each block, whether it was written or skipped.
constexpr unsigned kRestoreBlockPauseMs = 200;
// 2 × 0x40000 = 512 KiB: a memory window of kMemoryWindowSize plus the equal-sized track area
// after it, the most ProgramFile will read from disk.
constexpr std::uintmax_t kLargestProgramFile = 2 * kMemoryWindowSize;  // window and track area

MemoryOutcome OutcomeOf(const StepResult& step) {
  // Link loss is tested before cancel, so a step that reports both becomes kLinkLost.
  if (step.link_lost()) return MemoryOutcome::kLinkLost;
  if (step.cancelled()) return MemoryOutcome::kCancelled;
  return step ? MemoryOutcome::kDone : MemoryOutcome::kFailed;
}

void FileErrorBox(Ui& ui) {
  ui.ShowMessage(ui.Text(TextId::kFile) + " " + ui.Text(TextId::kError), "", MessageButtons::kOk);
}

// The bytes of a file for writing to the receiver; none when it cannot be read whole.
std::optional<std::vector<std::uint8_t>> ReadImageFile(const std::string& path, std::uintmax_t largest) {
  std::error_code ec;
  // Anything that is not a regular file, or whose size cannot be read, yields no bytes; a size
  // exactly equal to largest is accepted.
  if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec || size > largest) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  std::ifstream in(path, std::ios::binary);
  // A short read of the file also yields nothing, so a caller never gets part of a file.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return std::nullopt;
  return bytes;
}

enum class ImageSaved : std::uint8_t { kSaved, kNotWanted, kFailed };

// Offers an image for saving: the save dialog, then the file (an existing one becomes .BAK in
// its own folder). kNotWanted when the dialog was cancelled; kFailed (reported) when the file
// could not be written.
ImageSaved SaveMemoryImage(Ui& ui, const std::vector<std::uint8_t>& image, const FileDialogRequest& request) {
  const auto path = ui.SaveFileDialog(request);
  if (!path) return ImageSaved::kNotWanted;
  // A dialog that returns an empty name counts as a failed save and is reported, not treated as a
  // refusal.
  if (path->empty()) {
    ReportFileAccessError(ui, *path, "no file name");
    return ImageSaved::kFailed;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(image.data()), image.size());
  if (SaveOutputFile(ui, *path, bytes, {false, true}) != SaveOutcome::kSaved) return ImageSaved::kFailed;
  ui.LogMessage(*path);
  return ImageSaved::kSaved;
}

// The log line of a read that did not end well: short, or whose bytes the receiver's own sums
// did not confirm.
void LogReadFailure(Ui& ui, const MemoryTransfer& read, std::uint32_t length) {
  // A done equal to length means ReadMemory finished and the failure came from the checksum phase
  // of ReadVerifiedMemory, which is logged as a mismatch.
  const std::string why = read.done == length ? "the bytes read do not match the receiver's checksum"
                                              : std::to_string(read.done) + " of " + std::to_string(length) + " bytes read";
  ui.LogMessage(ui.Text(TextId::kRead) + ui.Text(TextId::kFailed) + "(" + why + ")");
}

// Checks a written range block by block against the receiver's sums. Logs "verified" or each
// block that differs; false when anything differs or could not be checked.
MemoryOutcome VerifyWrite(DeviceSession& session, Ui& ui, std::uint32_t address, std::span<const std::uint8_t> expected) {
  bool all_agree = true;
  // Each 64 KiB block is summed on the PC and by the receiver. A plain failure or a mismatch is
  // logged and the loop goes on, so one run lists every bad block; a cancel or a lost link returns
  // at once.
  for (std::uint32_t offset = 0; offset < expected.size(); offset += kVerifyBlock) {
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(kVerifyBlock, expected.size() - offset));
    const std::uint32_t want = UnsignedByteSum(expected.subspan(offset, size));
    const MemoryTransfer sum = ChecksumMemory(session, ui, address + offset, size);
    if (!sum.result) {
      if (sum.result.interrupted()) return OutcomeOf(sum.result);
      ui.LogMessage("Block at " + HexWord(address + offset) + " could not be checked: the receiver did not answer");
      all_agree = false;
    } else if (sum.sum != want) {
      ui.LogMessage("Block at " + HexWord(address + offset) + " differs: the receiver has " + HexWord(sum.sum) +
                    ", it should be " + HexWord(want));
      all_agree = false;
    }
  }
  if (!all_agree) return MemoryOutcome::kFailed;
  // The checksum logged is the unsigned byte sum of the whole range, the same kind of sum the
  // receiver reports.
  ui.LogMessage("Write verified: " + std::to_string(expected.size()) + " bytes at " + HexWord(address) + ", checksum " +
                HexWord(UnsignedByteSum(expected)));
  return MemoryOutcome::kDone;
}

// Whether a file of this size may be written at address: within the window and the track area
// after it, or within the scrambled-image area.
bool FitsTheReceiver(const DeviceSession& session, std::uint32_t address, std::uintmax_t size) {
  const auto within = [&](std::uint64_t base, std::uint64_t length) {
    // The sums are taken in 64 bits so address plus size cannot wrap. With PX16 (base 0x400A0000,
    // a 0x40000 window plus the 0x40000 track area), a file may end at 0x40120000 at most.
    return address >= base && address + static_cast<std::uint64_t>(size) <= base + length;
  };
  // An empty file never fits; this is how ProgramFile refuses it.
  return size > 0 && (within(session.window_base, session.window_size + kTrackAreaSize) ||
                      within(kScrambledImageAddress, kScrambledImageCapacity));
}

// Program and Upload BIX: the file checked, erased over, written, verified.
MemoryOutcome ProgramFile(DeviceSession& session, Ui& ui, std::optional<std::uint32_t> fixed_address,
                          std::uint32_t address, const std::string& folder) {
  if (!Connect(session, ui, true)) return MemoryOutcome::kConnectFailed;
  FileDialogRequest open;
  open.initial_folder = folder;
  const auto path = ui.OpenFileDialog(open);
  if (!path) {
    Disconnect(session, ui);
    return MemoryOutcome::kRefused;
  }
  // Upload BIX passes a fixed address, which replaces the one given.
  if (fixed_address) address = *fixed_address;
  const auto bytes = ReadImageFile(*path, kLargestProgramFile);
  // Checked before anything is erased (the window of the model just connected decides what
  // fits): a file that cannot be written leaves the receiver as it was.
  if (!bytes || !FitsTheReceiver(session, address, bytes->size())) {
    FileErrorBox(ui);
    // The log names the first reason that applies: unreadable or over 512 KiB, then empty, then
    // outside the memory.
    ui.LogMessage(*path + ": " + (!bytes ? "cannot be read, or is larger than the receiver's memory"
                                         : bytes->empty() ? "is empty" : "does not fit the memory at " + HexWord(address)));
    Disconnect(session, ui);
    return MemoryOutcome::kRefused;
  }
  const auto size = static_cast<std::uint32_t>(bytes->size());
  ui.BeginProgress(size);
  ui.ReportProgress(0);
  MemoryOutcome outcome = MemoryOutcome::kDone;
  std::uint32_t sum = 0;
  // The receiver erases whole units: what they hold around the file is read first and written
  // back, so programming a few bytes does not wipe the rest of a 128 KiB unit.
  const std::uint32_t end = address + size;
  // Example with address 0x400E1000, size 0x100 and 128 KiB units: end is 0x400E1100, first_unit
  // 0x400E0000 and end_unit 0x40100000, so 0x1000 bytes are kept before the file and 0x1EF00 after
  // it.
  const std::uint32_t first_unit = address & ~(EraseUnitAt(address) - 1);
  const std::uint32_t end_unit = ((end - 1) & ~(EraseUnitAt(end - 1) - 1)) + EraseUnitAt(end - 1);
  std::vector<std::uint8_t> before, after;
  const MemoryTransfer kept_before = ReadVerifiedMemory(session, ui, first_unit, address - first_unit, before);
  // The part after is read only when the part before was read; otherwise the empty default stands,
  // and the check below reports kept_before's result.
  const MemoryTransfer kept_after = kept_before.result ? ReadVerifiedMemory(session, ui, end, end_unit - end, after)
                                                       : MemoryTransfer{};
  if (!kept_before.result || !kept_after.result) {
    const StepResult why = !kept_before.result ? kept_before.result : kept_after.result;
    outcome = why.interrupted() ? OutcomeOf(why) : MemoryOutcome::kFailed;
    ui.LogMessage("The memory around " + HexWord(address) + " could not be read to be kept: nothing erased");
  } else {
    if (!before.empty() || !after.empty()) {
      ui.LogMessage("Keeping " + std::to_string(before.size() + after.size()) + " bytes around the file (" +
                    HexWord(first_unit) + " to " + HexWord(end_unit) + " is erased whole)");
    }
    // Only address and size are passed, but EraseMemory erases each whole unit it touches, here
    // first_unit to end_unit.
    const MemoryTransfer erased = EraseMemory(session, ui, address, size);
    if (!erased.result) {
      outcome = OutcomeOf(erased.result);
      ui.LogMessage("Erase at " + HexWord(address) + ui.Text(TextId::kFailed) + "(" + std::to_string(erased.done) + " of " +
                    std::to_string(size) + " bytes erased): nothing written");
    } else {
      const auto blank = [](const std::vector<std::uint8_t>& v) {
        return std::all_of(v.begin(), v.end(), [](std::uint8_t b) { return b == 0xFF; });
      };
      // A kept part that is empty or all 0xFF already matches what the erase left, so it counts as
      // restored without a write.
      MemoryTransfer restored_before{static_cast<std::uint32_t>(before.size()), {StepStatus::kDone}, 0};
      if (!blank(before)) restored_before = WriteMemoryBlock(session, ui, first_unit, before);
      // The file is written only after the part before it was restored, and the part after only
      // after the file, so the first failure stops the rest.
      const MemoryTransfer written = restored_before.result ? WriteMemory(session, ui, address, *bytes) : MemoryTransfer{};
      MemoryTransfer restored_after{static_cast<std::uint32_t>(after.size()), {StepStatus::kDone}, 0};
      if (written.result && !blank(after)) restored_after = WriteMemoryBlock(session, ui, end, after);
      // The label shows the file's signed-byte accumulator: partial if the write stopped, 0 if
      // nothing was written.
      sum = written.sum;
      if (!restored_before.result || !written.result || !restored_after.result) {
        // The reason reported is the first of the three writes that failed, in the order they were
        // written.
        const StepResult why = !restored_before.result ? restored_before.result
                                : !written.result      ? written.result
                                                       : restored_after.result;
        outcome = why.interrupted() ? OutcomeOf(why) : MemoryOutcome::kFailed;
        ui.LogMessage("Write" + ui.Text(TextId::kFailed) + "(" + std::to_string(written.done) + " of " +
                      std::to_string(size) + " bytes written)");
      } else {
        // Each range is checked only while the previous one verified: the file first, then the
        // kept parts.
        outcome = VerifyWrite(session, ui, address, *bytes);
        if (outcome == MemoryOutcome::kDone && !before.empty()) outcome = VerifyWrite(session, ui, first_unit, before);
        if (outcome == MemoryOutcome::kDone && !after.empty()) outcome = VerifyWrite(session, ui, end, after);
      }
    }
  }
  ui.ShowChecksum(ChecksumLabel::kWrite, SumLabel(sum));
  ui.LogMessage(outcome == MemoryOutcome::kDone ? ui.Text(TextId::kSucceeded) : ui.Text(TextId::kFailed));
  Disconnect(session, ui);
  return outcome;
}
}  // namespace

std::optional<std::uint32_t> ParseMemoryNumber(const std::string& text) {
  // "0x" needs at least one digit after it to count as hex. "0x1F" gives 31, while "0x" alone is
  // read as decimal, stops after the 0 and is refused.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const char* first = text.data() + (hex ? 2 : 0);
  const char* last = text.data() + text.size();
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
  // Empty text, a sign, a value above 0xFFFFFFFF or any trailing character yields no number.
  if (first == last || error != std::errc() || end != last) return std::nullopt;
  return value;
}

std::string BadNumberMessage(const std::string& field, const std::string& text) {
  return field + " \"" + text + "\" is not a number: write it in decimal, or in hexadecimal after 0x (0x400e0000)";
}

MemoryOutcome MemoryReadCommand(DeviceSession& session, Ui& ui, std::uint32_t address, std::uint32_t length,
                                const std::string& folder) {
  if (!Connect(session, ui, true)) return MemoryOutcome::kConnectFailed;
  ui.BeginProgress(length);
  std::vector<std::uint8_t> image;
  const MemoryTransfer read = ReadVerifiedMemory(session, ui, address, length, image);
  if (!read.result) LogReadFailure(ui, read, length);
  FileDialogRequest save;
  save.initial_folder = folder;
  // When nothing was read no save dialog opens. Like a cancelled dialog, that ends as kRefused
  // unless the read itself failed.
  const ImageSaved saved = image.empty() ? ImageSaved::kNotWanted : SaveMemoryImage(ui, image, save);
  ui.ShowChecksum(ChecksumLabel::kRead, SumLabel(read.sum));
  Disconnect(session, ui);
  // A read failure outranks the save's outcome, although what was read has already been offered
  // for saving.
  if (!read.result) return read.result.interrupted() ? OutcomeOf(read.result) : MemoryOutcome::kFailed;
  if (saved == ImageSaved::kFailed) return MemoryOutcome::kFailed;
  return saved == ImageSaved::kSaved ? MemoryOutcome::kDone : MemoryOutcome::kRefused;
}

MemoryOutcome MemoryCheckCommand(DeviceSession& session, Ui& ui, std::uint32_t address, std::uint32_t length,
                                 std::uint32_t* sum) {
  if (!Connect(session, ui, true)) return MemoryOutcome::kConnectFailed;
  ui.ReportProgress(0);
  ui.BeginProgress(length);
  const MemoryTransfer checked = ChecksumMemory(session, ui, address, length);
  ui.ShowChecksum(ChecksumLabel::kCheck, SumLabel(checked.sum));
  // sum may be null; when it is given, it receives the total even if the check stopped early.
  if (sum) *sum = checked.sum;
  if (!checked.result) {
    ui.LogMessage("Check" + ui.Text(TextId::kFailed) + "(" + std::to_string(checked.done) + " of " +
                  std::to_string(length) + " bytes summed)");
  }
  Disconnect(session, ui);
  return checked.result ? MemoryOutcome::kDone
                        : (checked.result.interrupted() ? OutcomeOf(checked.result) : MemoryOutcome::kFailed);
}

MemoryOutcome MemoryProgramCommand(DeviceSession& session, Ui& ui, std::uint32_t address, const std::string& folder) {
  return ProgramFile(session, ui, std::nullopt, address, folder);
}

MemoryOutcome UploadBixCommand(DeviceSession& session, Ui& ui, const std::string& folder) {
  // The BIX goes to the scrambled-image area, whose 32000-byte capacity also limits what
  // FitsTheReceiver accepts there.
  return ProgramFile(session, ui, kScrambledImageAddress, kScrambledImageAddress, folder);
}

MemoryOutcome InternalBootCommand(DeviceSession& session, Ui& ui) {
  if (!Connect(session, ui, true)) return MemoryOutcome::kConnectFailed;
  const StepResult booted = InternalBoot(session);
  if (booted) {
    ui.ShowMessage("INTERNAL BOOT OK", "", MessageButtons::kOk);
  } else {
    ui.LogMessage("InternalBoot" + ui.Text(TextId::kFailed) + "(the receiver did not answer)");
  }
  Disconnect(session, ui);
  return booted ? MemoryOutcome::kDone : (booted.interrupted() ? OutcomeOf(booted) : MemoryOutcome::kFailed);
}

MemoryOutcome BackupCommand(DeviceSession& session, Ui& ui, const std::string& folder) {
  if (!Connect(session, ui, true)) return MemoryOutcome::kConnectFailed;
  // The range is the window as Connect left it for the model it found, so different models are
  // read from different bases.
  const std::uint32_t base = session.window_base;
  const std::uint32_t size = session.window_size;
  ui.BeginProgress(size);
  ui.LogMessage(ui.Text(TextId::kCommandExecution));
  ui.ReportProgress(0);
  FileDialogRequest save;
  save.initial_folder = folder;
  save.default_extension = "dat";
  save.filter = session.device_name + " data file (*.dat)|*.dat";
  std::vector<std::uint8_t> image;
  const MemoryTransfer read = ReadVerifiedMemory(session, ui, base, size, image);
  if (read.result) ui.LogMessage("Read verified: checksum " + HexWord(read.sum));
  // What was read is offered even when the read stopped early: it may be all there is.
  const ImageSaved saved = image.empty() ? ImageSaved::kNotWanted : SaveMemoryImage(ui, image, save);
  ui.ShowChecksum(ChecksumLabel::kRead, SumLabel(read.sum));
  // Device info is refreshed over the link only when the read was neither cancelled nor cut off by
  // a lost link.
  if (!read.result.interrupted()) RefreshDeviceInfo(session, ui);
  Disconnect(session, ui);
  if (!read.result) {
    LogReadFailure(ui, read, size);
    return read.result.interrupted() ? OutcomeOf(read.result) : MemoryOutcome::kFailed;
  }
  if (saved == ImageSaved::kFailed) {
    // A backup that is not on the disk is no backup.
    ui.LogMessage(ui.Text(TextId::kFailed) + "(the backup could not be saved)");
    return MemoryOutcome::kFailed;
  }
  ui.LogMessage(ui.Text(TextId::kSucceeded));
  return MemoryOutcome::kDone;
}

MemoryOutcome RestoreCommand(DeviceSession& session, Ui& ui, const std::string& folder, bool& connected_toggle) {
  if (!Connect(session, ui, true)) return MemoryOutcome::kConnectFailed;
  RefreshDeviceInfo(session, ui);
  const std::uint32_t base = session.window_base;
  const std::uint32_t size = session.window_size;
  FileDialogRequest open;
  open.initial_folder = folder;
  open.default_extension = "dat";
  open.filter = session.device_name + " config files (*.dat)|*.dat";
  open.file_name = "*.dat";
  const auto path = ui.OpenFileDialog(open);
  if (!path) {
    Disconnect(session, ui);
    return MemoryOutcome::kRefused;
  }
  ui.LogMessage(ui.Text(TextId::kFile) + " " + ui.Text(TextId::kRead));
  ui.LogMessage(*path);
  // The size is checked before the receiver hears of a restore at all.
  const auto file = ReadImageFile(*path, size);
  // Only a file of exactly the window's size is taken as a backup: ReadImageFile refuses a larger
  // one, and this check refuses a smaller one.
  if (!file || file->size() != size) {
    FileErrorBox(ui);
    std::error_code ec;
    const std::uintmax_t actual = std::filesystem::file_size(*path, ec);
    // The log gives the actual size when the file exists as a regular file; otherwise it says only
    // that the file cannot be read.
    ui.LogMessage(*path + (file || (!ec && std::filesystem::is_regular_file(*path, ec))
                               ? ": " + std::to_string(actual) + " bytes; a backup has " + std::to_string(size)
                               : ": cannot be read"));
    Disconnect(session, ui);
    return MemoryOutcome::kRefused;
  }
  // Only an interruption stops the restore here; a prepare that fails in any other way is passed
  // over and the erase goes ahead.
  const StepResult prepared = Query(*session.link, session.rx, *FindCommand(MID_PREPARE_RESTORE));
  if (prepared.interrupted()) {
    Disconnect(session, ui);
    return OutcomeOf(prepared);
  }
  ui.ReportProgress(0);
  std::uint32_t restored = 0;
  MemoryOutcome outcome = MemoryOutcome::kDone;
  // The whole window is erased before any block is written, so a failure after this point leaves
  // unwritten blocks blank.
  const MemoryTransfer erased = EraseMemory(session, ui, base, size);
  if (!erased.result) {
    outcome = OutcomeOf(erased.result);
  } else {
    ui.LogMessage(ui.Text(TextId::kWrite));
    ui.BeginProgress(size);
    ui.ReportProgress(0);
    // The loop stops after the first failed block; offset moves in whole 64 KiB blocks of the
    // window.
    for (std::uint32_t offset = 0; offset < size && outcome == MemoryOutcome::kDone; offset += kRestoreBlock) {
      // Each block is a full kRestoreBlock. A window of kMemoryWindowSize (0x40000) is four such
      // blocks, and the exact-size check above keeps every block inside the file.
      const std::span<const std::uint8_t> block(file->data() + offset, kRestoreBlock);
      // A blank block is what the erase left: nothing to send.
      if (std::all_of(block.begin(), block.end(), [](std::uint8_t b) { return b == 0xFF; })) {
        // Skipped blocks count as restored in the byte total that is logged.
        restored += kRestoreBlock;
      } else {
        const MemoryTransfer written = WriteMemoryBlock(session, ui, base + offset, block);
        restored += written.done;
        if (!written.result) outcome = OutcomeOf(written.result);
      }
      // Progress is set to the block's end after each block, whether it was written or skipped.
      ui.ReportProgress(offset + kRestoreBlock);
      PauseMs(session.rx.waiting(), kRestoreBlockPauseMs);
    }
  }
  ui.LogMessage(std::to_string(restored) + " of " + std::to_string(size) + " bytes");
  // The write label is set to 0 because a restore keeps no accumulator.
  ui.ShowChecksum(ChecksumLabel::kWrite, SumLabel(0));
  // Before the restart: only a restore whose every block the receiver confirms has succeeded.
  if (outcome == MemoryOutcome::kDone) outcome = VerifyWrite(session, ui, base, *file);
  const bool interrupted = outcome == MemoryOutcome::kLinkLost || outcome == MemoryOutcome::kCancelled;
  if (interrupted) {
    // No restart is sent to a receiver that went away or was left alone: say only that it failed.
    ui.LogMessage(ui.Text(TextId::kFailed));
  } else {
    ui.ShowMessage(ui.Text(TextId::kDeviceRestarting),
                   outcome == MemoryOutcome::kDone ? ui.Text(TextId::kDataUploadSuccessfully) : ui.Text(TextId::kFailed),
                   MessageButtons::kOk);
    RefreshDeviceInfo(session, ui);
    // MID_RESTART is sent after the message is dismissed, both for a restore that verified and for
    // one that failed without an interruption.
    SendCommand(*session.link, MID_RESTART);
  }
  Disconnect(session, ui);
  // The caller's connected flag and the button caption are reset on every path that got past
  // Connect.
  connected_toggle = false;
  ui.SetConnectCaption(TextId::kConnect);
  return outcome;
}

}  // namespace roamsync
