/*
 * Writes and reads the tool's own binary files and checks bare record images. Preamble builds a
 * zero-filled header carrying the magic, the version at offset 8 and the header size at offset 10.
 * Each Encode function then stores its fields at fixed offsets and appends its payload. The
 * decoders first call CheckPreamble with the same magic and size, then read the same offsets back.
 * DecodeLog accepts a header alone or a header followed by a body, and hands the records to
 * CheckBareRecords, which also checks the bare .sbn and .bin images.
 */
#include "log_files.h"

#include <algorithm>

#include "link/frame.h"

namespace roamsync::rsx {

namespace {
constexpr std::string_view kLogMagic("RSX SBP\x1A", 8);
constexpr std::string_view kBodyMagic("RSX SB1\x1A", 8);
constexpr std::string_view kSettingsMagic("RSX SET\x1A", 8);
// Each magic is given with an explicit length equal to kMagicSize, so Preamble and CheckPreamble
// handle exactly these eight bytes.
constexpr std::size_t kMagicSize = 8;
constexpr std::uint16_t kPointRecordType = 0x4000;
// A record whose byte 31 holds this value is treated as in use and must be a point record. Records
// with any other value in byte 31 are not type-checked.
constexpr std::uint8_t kRecordInUse = 0x7E;

using Bytes = std::vector<std::uint8_t>;

std::string AsText(const Bytes& bytes) {
  return {bytes.begin(), bytes.end()};
}

// There is no bounds check here: callers must already have checked that the image holds every byte
// they read from this pointer.
const std::uint8_t* At(std::string_view image, std::size_t offset) {
  return reinterpret_cast<const std::uint8_t*>(image.data()) + offset;
}

// The magic, version and header size every file of ours starts with.
Bytes Preamble(std::string_view magic, std::size_t header_size) {
  // The buffer is zero-filled, so padding, unused fields and the terminator PutText leaves are all
  // zero.
  Bytes out(header_size, 0);
  std::copy(magic.begin(), magic.end(), out.begin());
  StoreU16(&out[8], kFileVersion);
  StoreU16(&out[10], static_cast<std::uint16_t>(header_size));
  return out;
}

bool CheckPreamble(std::string_view image, std::string_view magic, std::size_t header_size, std::string_view what,
                   std::string& why) {
  // The size test comes before any read, so the reads at offsets 8 to 11 and every field read
  // later stay inside the image.
  if (image.size() < header_size || image.substr(0, kMagicSize) != magic) {
    why = "it does not start with the header of " + std::string(what);
    return false;
  }
  if (LoadU16(At(image, 8)) != kFileVersion || LoadU16(At(image, 10)) != header_size) {
    why = "its " + std::string(what) + " header is of version " + std::to_string(LoadU16(At(image, 8))) +
          " (this tool reads version " + std::to_string(kFileVersion) + ")";
    return false;
  }
  return true;
}

// Gives four uppercase digits, most significant first. For example, 0x4001 gives "4001" and 0x00A0
// gives "00A0".
std::string Hex4(std::uint16_t value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (int shift = 12; shift >= 0; shift -= 4) text += kHex[(value >> shift) & 0xF];
  return text;
}

void PutText(Bytes& out, std::size_t offset, std::size_t field, std::string_view text) {
  // At most field - 1 bytes are copied, so the last byte keeps Preamble's zero. For example, a
  // 20-character user name keeps its first 13 characters in the 14-byte field.
  const std::size_t n = std::min(text.size(), field - 1);  // always zero-terminated
  std::copy_n(text.begin(), n, out.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::string GetText(std::string_view image, std::size_t offset, std::size_t field) {
  const std::string_view raw = image.substr(offset, field);
  // Stops at the first zero byte, or at the field's end when the field has none.
  return std::string(raw.substr(0, raw.find('\0')));
}
}  // namespace

std::string EncodeLogHeader(const LogHeader& header) {
  Bytes out = Preamble(kLogMagic, kLogHeaderSize);
  StoreU32(&out[12], header.record_count);
  StoreU32(&out[16], header.serial);
  PutText(out, 20, kUserNameField, header.user_name);
  StoreU16(&out[34], header.format_version);
  PutText(out, 36, kFirmwareField, header.firmware);
  return AsText(out);
}

std::string EncodeLogBody(std::span<const std::uint8_t> records) {
  Bytes out = Preamble(kBodyMagic, kLogBodyHeaderSize);
  // The count is the number of whole records. A trailing partial record would be appended but not
  // counted, and DecodeLog would then reject the file for a count mismatch.
  StoreU32(&out[12], static_cast<std::uint32_t>(records.size() / kLogRecordSize));
  out.insert(out.end(), records.begin(), records.end());
  return AsText(out);
}

std::string EncodeSettings(std::span<const std::uint8_t, kSettingsBlock> block) {
  Bytes out = Preamble(kSettingsMagic, kSettingsHeaderSize);
  StoreU32(&out[12], static_cast<std::uint32_t>(kSettingsBlock));
  out.insert(out.end(), block.begin(), block.end());
  return AsText(out);
}

bool DecodeLog(std::string_view image, DecodedLog& log, std::string& why) {
  if (!CheckPreamble(image, kLogMagic, kLogHeaderSize, "a logger file (.sbp)", why)) return false;
  log.header.record_count = LoadU32(At(image, 12));
  log.header.serial = LoadU32(At(image, 16));
  log.header.user_name = GetText(image, 20, kUserNameField);
  log.header.format_version = LoadU16(At(image, 34));
  log.header.firmware = GetText(image, 36, kFirmwareField);
  log.records.clear();

  // An image of exactly 64 bytes leaves an empty body. Anything longer must start with a complete
  // body header.
  const std::string_view body = image.substr(kLogHeaderSize);
  if (body.empty()) {
    // The header alone is a whole log only when the receiver had nothing logged.
    if (log.header.record_count == 0) return true;
    why = "its header announces " + std::to_string(log.header.record_count) +
          " log records but no body (.sb1) follows it";
    return false;
  }
  if (!CheckPreamble(body, kBodyMagic, kLogBodyHeaderSize, "a logger body (.sb1)", why)) {
    why = "after its 64-byte header " + why;
    return false;
  }
  // The body's own count is what was read; the header's may be older (the receiver can log
  // between the two reads), so only the body's has to match the bytes.
  const std::uint64_t count = LoadU32(At(body, 12));
  const std::size_t bytes = body.size() - kLogBodyHeaderSize;
  if (count * kLogRecordSize != bytes) {
    why = "its body says " + std::to_string(count) + " records but holds " + std::to_string(bytes) +
          " bytes after its header";
    return false;
  }
  const std::string_view records = body.substr(kLogBodyHeaderSize);
  // The body's records must also pass the in-use type check, just like a card log.
  if (!CheckBareRecords(records, why)) return false;
  log.records.assign(At(records, 0), At(records, 0) + records.size());
  return true;
}

SettingsCheck DecodeSettings(std::string_view image, std::array<std::uint8_t, kSettingsBlock>& block,
                             std::string& why) {
  // The exact size is checked first, so a truncated or padded file is reported as kWrongSize (a
  // file-length error) and never reaches the magic check.
  if (image.size() != kSettingsFileSize) {
    why =
        "a settings file has " + std::to_string(kSettingsFileSize) + " bytes, this one " + std::to_string(image.size());
    return SettingsCheck::kWrongSize;
  }
  if (!CheckPreamble(image, kSettingsMagic, kSettingsHeaderSize, "a settings file (.set)", why)) {
    return SettingsCheck::kNotSettings;
  }
  if (LoadU32(At(image, 12)) != kSettingsBlock) {
    why = "its header gives a block of " + std::to_string(LoadU32(At(image, 12))) + " bytes, not " +
          std::to_string(kSettingsBlock);
    return SettingsCheck::kNotSettings;
  }
  std::copy_n(At(image, kSettingsHeaderSize), kSettingsBlock, block.begin());
  return SettingsCheck::kOk;
}

bool CheckBareRecords(std::string_view image, std::string& why) {
  // For example, 100 bytes is refused because 100 is not a multiple of 32. An empty image passes
  // as zero records.
  if (image.size() % kLogRecordSize != 0) {
    why = "its " + std::to_string(image.size()) + " bytes are not a whole number of 32-byte records";
    return false;
  }
  for (std::size_t at = 0; at < image.size(); at += kLogRecordSize) {
    const std::uint8_t* record = At(image, at);
    // The type is read from bytes 0 and 1 of the record and compared only when byte 31 marks the
    // record as in use.
    if (record[31] == kRecordInUse && LoadU16(record) != kPointRecordType) {
      why = "record " + std::to_string(at / kLogRecordSize) + " is in use but of type 0x" + Hex4(LoadU16(record)) +
            ", not a position (0x4000)";
      return false;
    }
  }
  return true;
}

}  // namespace roamsync::rsx
