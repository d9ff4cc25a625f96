#pragma once
// The binary files rsx owns, all little-endian (README.md has the tables):
//
//   .sbp  logger header, 64 bytes:
//         0 magic "RSX SBP" 0x1A | 8 version (u16, 1) | 10 header size (u16, 64) |
//         12 log records the receiver reported (u32) | 16 serial number (u32) |
//         20 user name (14, zero-padded) | 34 device format version (u16) |
//         36 firmware version text (28, zero-padded)
//         The application appends the .sb1 to it: the whole log is header + body.
//   .sb1  logger body: 0 magic "RSX SB1" 0x1A | 8 version (u16, 1) | 10 header size (u16, 16) |
//         12 record count (u32) | 16 the records, 32 bytes each
//   .set  settings: 0 magic "RSX SET" 0x1A | 8 version (u16, 1) | 10 header size (u16, 16) |
//         12 block size (u32, 256) | 16 the receiver's 256-byte settings block
//
// The 0x1A after each magic makes a file that went through a text conversion (CR LF) or was
// typed at a terminal fail the magic test rather than decode as garbage.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace roamsync::rsx {

inline constexpr std::size_t kLogRecordSize = 32;
inline constexpr std::size_t kLogHeaderSize = 64;
inline constexpr std::size_t kLogBodyHeaderSize = 16;
inline constexpr std::size_t kSettingsHeaderSize = 16;
inline constexpr std::size_t kSettingsBlock = 256;
inline constexpr std::size_t kSettingsFileSize = kSettingsHeaderSize + kSettingsBlock;
inline constexpr std::uint16_t kFileVersion = 1;
inline constexpr std::size_t kUserNameField = 14;
inline constexpr std::size_t kFirmwareField = 28;

struct LogHeader {
  std::uint32_t record_count = 0;  // what the receiver reported when the header was read
  std::uint32_t serial = 0;
  std::string user_name;  // at most 13 characters are kept
  std::uint16_t format_version = 0;
  std::string firmware;  // at most 27 characters are kept
};

std::string EncodeLogHeader(const LogHeader& header);
// A whole number of records.
std::string EncodeLogBody(std::span<const std::uint8_t> records);
std::string EncodeSettings(std::span<const std::uint8_t, kSettingsBlock> block);

// A whole log: a header alone, or a header with the body appended.
struct DecodedLog {
  LogHeader header;
  std::vector<std::uint8_t> records;
};
// Reads an .sbp. Gives false, with why filled in, for anything that is not one: a wrong magic,
// version or header size, a header announcing records with no body after it, a body whose
// record count does not match its bytes.
bool DecodeLog(std::string_view image, DecodedLog& log, std::string& why);

enum class SettingsCheck : std::uint8_t { kOk, kWrongSize, kNotSettings };
// Reads a .set into block; why says what is wrong when it is not kOk.
SettingsCheck DecodeSettings(std::string_view image, std::array<std::uint8_t, kSettingsBlock>& block, std::string& why);

// Bare 32-byte records (.sbn, _WPT.bin, _TRK.bin): a whole number of them, and each record in
// use a point record (type 0x4000). Gives false with why filled in otherwise.
bool CheckBareRecords(std::string_view image, std::string& why);

}  // namespace roamsync::rsx
