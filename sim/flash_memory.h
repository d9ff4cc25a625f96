#pragma once
// The receiver's flash: byte-addressed regions. Erasing sets a whole erase unit to 0xFF; a
// write can only clear bits (new = old AND data), so writing without erasing first corrupts
// data exactly as real flash does.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace roamsync::sim {

struct FlashRegion {
  std::string name;
  std::uint32_t base;
  std::vector<std::uint8_t> bytes;
  bool Contains(std::uint32_t address, std::uint32_t length) const {
    return address >= base && length <= bytes.size() && address - base <= bytes.size() - length;
  }
};

class FlashMemory {
 public:
  void AddRegion(std::string name, std::uint32_t base, std::uint32_t size);

  // The region holding the whole range, or null when the range is not mapped in one piece.
  FlashRegion* Find(std::uint32_t address, std::uint32_t length);
  const FlashRegion* Find(std::uint32_t address, std::uint32_t length) const;

  // Each returns false, changing nothing, when the range is not mapped. A range may run from
  // one region into the next when they adjoin (the memory window and the track area after it
  // are one stretch of flash on the receiver).
  bool Mapped(std::uint32_t address, std::uint32_t length) const;
  bool Read(std::uint32_t address, std::span<std::uint8_t> out) const;
  bool EraseUnitAt(std::uint32_t address);  // the unit is aligned down from the address
  bool ProgramAnd(std::uint32_t address, std::span<const std::uint8_t> data);

  // The receiver's own firmware rewrites its tables freely (it erases and reprograms sectors
  // behind the scenes); these bypass the flash rules for that purpose.
  std::uint8_t* Direct(std::uint32_t address, std::uint32_t length);
  const std::uint8_t* Direct(std::uint32_t address, std::uint32_t length) const;

  std::vector<FlashRegion>& Regions() { return regions_; }
  const std::vector<FlashRegion>& Regions() const { return regions_; }

 private:
  // Calls piece(region, offset in it, offset in the range, length) for each region's share of
  // the range, after making sure every byte of it is mapped; false when one is not.
  template <typename Piece>
  bool ForEachPiece(std::uint32_t address, std::uint32_t length, Piece&& piece);

  std::vector<FlashRegion> regions_;
};

}  // namespace roamsync::sim
