#pragma once
// The receiver's flash by address: reading, checksumming, erasing and writing a range, and the
// internal boot. Each runs over the session's open link, reports its progress through the Ui and
// keeps the byte-sum accumulator its command shows. An erase unit and a write step, once sent,
// are always waited for to their end; a cancel takes effect between them.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "device/device_session.h"
#include "link/transactions.h"
#include "ui/ui.h"

namespace roamsync {

inline constexpr std::uint32_t kScrambledImageAddress = 0x41000000;
inline constexpr std::uint32_t kScrambledImageCapacity = 1000 * 32;  // a receiver's waypoints
inline constexpr std::uint32_t kTrackAreaSize = 0x40000;

struct MemoryTransfer {
  std::uint32_t done = 0;  // bytes read, written or covered
  StepResult result;       // done only when the whole range was
  std::uint32_t sum = 0;   // the accumulator: unsigned byte sum (read), signed (write), the receiver's sum (checksum)
};

// The block read under every memory read: 16 KiB steps (step_after_failure from the first
// failure on; 0 keeps the step), failure_budget failures for the whole range, each answered with
// MID_NAK and tried again; a reply of another size than its step is a failure. The bytes go to
// destination.
BlockReadResult ReadMemorySteps(DeviceSession& session, std::uint32_t address, std::uint32_t length,
                                std::uint8_t* destination, int failure_budget, std::uint32_t step_after_failure,
                                const ProgressReport& progress);
// The receiver's sums over a range, one per step of 65535 bytes; three failures.
struct ChecksumSteps {
  std::vector<std::uint32_t> steps;
  StepResult result;
  std::uint32_t done = 0;
};
ChecksumSteps ChecksumMemorySteps(DeviceSession& session, std::uint32_t address, std::uint32_t length,
                                  const ProgressReport& progress);

// 16 KiB steps, three failures for the whole read (each answered with MID_NAK and tried again);
// image receives the bytes read.
MemoryTransfer ReadMemory(DeviceSession& session, Ui& ui, std::uint32_t address, std::uint32_t length,
                          std::vector<std::uint8_t>& image);
// ReadMemory, then every 64 KiB block checked against the receiver's own sum and read once more
// where it differs (a reply of the right size may answer another request). Not done when a
// block still differs, or the sums cannot be had; done is then what was read.
MemoryTransfer ReadVerifiedMemory(DeviceSession& session, Ui& ui, std::uint32_t address, std::uint32_t length,
                                  std::vector<std::uint8_t>& image);
// The receiver's 32-bit sums over steps of 65535 bytes, added up; three failures.
MemoryTransfer ChecksumMemory(DeviceSession& session, Ui& ui, std::uint32_t address, std::uint32_t length);
// One unit at a time (128 KiB below 0x41000000, 4 KiB from there), each followed by its 4 s
// pause, every unit the range touches; the first failure ends it. The progress bar is given
// the length.
MemoryTransfer EraseMemory(DeviceSession& session, Ui& ui, std::uint32_t address, std::uint32_t length);
// 4064-byte steps, ten failures for the whole write; progress is set to the bytes written and
// the accumulator sums the bytes as signed.
MemoryTransfer WriteMemory(DeviceSession& session, Ui& ui, std::uint32_t address, std::span<const std::uint8_t> data);
// The same steps; progress advances by each step, and there is no accumulator.
MemoryTransfer WriteMemoryBlock(DeviceSession& session, Ui& ui, std::uint32_t address,
                                std::span<const std::uint8_t> data);
// MID_INTERNAL_BOOT, sent up to three times until the receiver answers MID_DONE.
StepResult InternalBoot(DeviceSession& session);

// An accumulator as its label shows it: upper-case hexadecimal, at least four digits.
std::string SumLabel(std::uint32_t sum);
// "0x%08X": addresses and sums in log lines.
std::string HexWord(std::uint32_t value);
// The unsigned 32-bit sum of the bytes, as the receiver's checksum computes it.
std::uint32_t UnsignedByteSum(std::span<const std::uint8_t> bytes);

}  // namespace roamsync
