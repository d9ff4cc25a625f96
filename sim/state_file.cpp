/*
 * Keeps the whole flash in one file: a 16-byte header of magic, version and region count, then
 * each region's size and bytes in the order FlashMemory::Regions gives them. LoadState checks the
 * file's total length, its header and every region size before it copies anything, so a refused
 * file leaves the flash as it was. SaveState writes the file under the path plus ".tmp" and then
 * renames it over the path.
 */
#include "state_file.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "link/frame.h"

namespace roamsync::sim {

namespace {
constexpr char kMagic[8] = {'R', 'S', 'I', 'M', 'S', 'T', 'A', 'T'};
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kHeaderSize = 16;
}  // namespace

bool LoadState(const std::string& path, FlashMemory& flash, std::string* error) {
  error->clear();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // A missing file is not an error; only a file that exists but will not open sets the message.
    if (std::filesystem::exists(path)) *error = "cannot read state file " + path;
    return false;
  }
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto& regions = flash.Regions();
  // Two regions of 100 and 200 bytes give 16 + (4 + 100) + (4 + 200) = 324 bytes expected.
  std::size_t expected = kHeaderSize;
  for (const auto& region : regions) expected += 4 + region.bytes.size();
  if (bytes.size() != expected || std::memcmp(bytes.data(), kMagic, sizeof(kMagic)) != 0 ||
      LoadU32(bytes.data() + 8) != kVersion || LoadU32(bytes.data() + 12) != regions.size()) {
    *error = "state file " + path + " is not a simulator state of this version";
    return false;
  }
  std::size_t at = kHeaderSize;
  for (const auto& region : regions) {
    if (LoadU32(bytes.data() + at) != region.bytes.size()) {
      *error = "state file " + path + " has a region of the wrong size";
      return false;
    }
    at += 4 + region.bytes.size();
  }
  // The copy runs only after every size has matched; each region's bytes start 4 bytes past its
  // size field.
  at = kHeaderSize;
  for (auto& region : flash.Regions()) {
    std::memcpy(region.bytes.data(), bytes.data() + at + 4, region.bytes.size());
    at += 4 + region.bytes.size();
  }
  return true;
}

bool SaveState(const std::string& path, const FlashMemory& flash, std::string* error) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    std::uint8_t header[kHeaderSize];
    std::memcpy(header, kMagic, sizeof(kMagic));
    StoreU32(header + 8, kVersion);
    StoreU32(header + 12, static_cast<std::uint32_t>(flash.Regions().size()));
    out.write(reinterpret_cast<const char*>(header), sizeof(header));
    for (const auto& region : flash.Regions()) {
      std::uint8_t size[4];
      StoreU32(size, static_cast<std::uint32_t>(region.bytes.size()));
      out.write(reinterpret_cast<const char*>(size), 4);
      out.write(reinterpret_cast<const char*>(region.bytes.data()), static_cast<std::streamsize>(region.bytes.size()));
    }
    // A failed open or an earlier failed write leaves the stream failed, so this one check catches
    // all of them.
    if (!out.flush()) {
      *error = "cannot write state file " + temporary;
      return false;
    }
  }
  std::error_code ec;
  // The stream was closed at the end of the block above, so the rename replaces the old state only
  // with a complete file.
  std::filesystem::rename(temporary, path, ec);
  if (ec) {
    *error = "cannot replace state file " + path + ": " + ec.message();
    return false;
  }
  return true;
}

}  // namespace roamsync::sim
