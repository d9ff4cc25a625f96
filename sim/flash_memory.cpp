/*
 * Models the receiver's flash as a list of byte-addressed regions, each starting filled with 0xFF.
 * Mapped, Read and ProgramAnd all go through ForEachPiece, which first splits a range into
 * per-region shares and only then applies them, so a range that runs into unmapped memory changes
 * nothing. EraseUnitAt and Direct instead need their whole range inside one region found by Find.
 * The const overloads reuse the non-const code through const_cast and change nothing themselves.
 */
#include "flash_memory.h"

#include <algorithm>

#include "link/command_set.h"

namespace roamsync::sim {

// New regions start erased, all 0xFF, so the first ProgramAnd over them stores the data exactly.
void FlashMemory::AddRegion(std::string name, std::uint32_t base, std::uint32_t size) {
  regions_.push_back({std::move(name), base, std::vector<std::uint8_t>(size, 0xFF)});
}

FlashRegion* FlashMemory::Find(std::uint32_t address, std::uint32_t length) {
  for (auto& region : regions_) {
    if (region.Contains(address, length)) return &region;
  }
  return nullptr;
}

const FlashRegion* FlashMemory::Find(std::uint32_t address, std::uint32_t length) const {
  return const_cast<FlashMemory*>(this)->Find(address, length);
}

template <typename Piece>
bool FlashMemory::ForEachPiece(std::uint32_t address, std::uint32_t length, Piece&& piece) {
  struct Share {
    FlashRegion* region;
    std::uint32_t offset, done, length;
  };
  std::vector<Share> shares;
  std::uint32_t done = 0;
  // Every share is collected before piece is called, so an unmapped byte anywhere makes the
  // function return false with nothing touched; a zero length gives no shares and true.
  while (done < length) {
    const std::uint32_t at = address + done;
    // Unsigned wrap: when address + done passes 0xFFFFFFFF the sum comes out smaller than address,
    // and the range is refused instead of continuing at address 0.
    if (at < address) return false;  // past the end of the address space
    // Looking up one byte finds the region holding the current position; take then stops at that
    // region's end or the range's end, whichever comes first, and the next pass looks up the
    // following region.
    FlashRegion* region = Find(at, 1);
    if (!region) return false;
    const std::uint32_t offset = at - region->base;
    const std::uint32_t take = std::min<std::uint32_t>(length - done, static_cast<std::uint32_t>(region->bytes.size()) - offset);
    shares.push_back({region, offset, done, take});
    done += take;
  }
  for (const Share& s : shares) piece(*s.region, s.offset, s.done, s.length);
  return true;
}

bool FlashMemory::Mapped(std::uint32_t address, std::uint32_t length) const {
  // An empty callback turns the walk into a pure check that every byte of the range is mapped.
  return const_cast<FlashMemory*>(this)->ForEachPiece(address, length, [](FlashRegion&, auto...) {});
}

bool FlashMemory::Read(std::uint32_t address, std::span<std::uint8_t> out) const {
  // Reading changes nothing; the walk is shared with the writes.
  return const_cast<FlashMemory*>(this)->ForEachPiece(address, static_cast<std::uint32_t>(out.size()),
                      [&out](const FlashRegion& region, std::uint32_t offset, std::uint32_t done, std::uint32_t length) {
                        std::copy_n(region.bytes.begin() + offset, length, out.begin() + done);
                      });
}

bool FlashMemory::EraseUnitAt(std::uint32_t address) {
  const std::uint32_t unit = roamsync::EraseUnitAt(address);
  // The mask needs unit to be a power of two: with a unit of 0x10000, address 0x400E1234 gives
  // start 0x400E0000.
  const std::uint32_t start = address & ~(unit - 1);
  // Unlike the piecewise operations, an erase needs the whole unit inside one region and never
  // spans a region boundary.
  auto* region = Find(start, unit);
  if (!region) return false;
  std::fill_n(region->bytes.begin() + (start - region->base), unit, 0xFF);
  return true;
}

bool FlashMemory::ProgramAnd(std::uint32_t address, std::span<const std::uint8_t> data) {
  return ForEachPiece(address, static_cast<std::uint32_t>(data.size()),
                      [&data](FlashRegion& region, std::uint32_t offset, std::uint32_t done, std::uint32_t length) {
                        auto* target = region.bytes.data() + offset;
                        // AND can only clear bits: a byte holding 0x0F programmed with 0xF0
                        // becomes 0x00, which is how writing over unerased data corrupts it.
                        for (std::uint32_t i = 0; i < length; ++i) target[i] &= data[done + i];
                      });
}

std::uint8_t* FlashMemory::Direct(std::uint32_t address, std::uint32_t length) {
  auto* region = Find(address, length);
  // The whole range must lie in one region; the returned pointer bypasses the flash rules, so a
  // write through it can set bits as well as clear them.
  return region ? region->bytes.data() + (address - region->base) : nullptr;
}

const std::uint8_t* FlashMemory::Direct(std::uint32_t address, std::uint32_t length) const {
  return const_cast<FlashMemory*>(this)->Direct(address, length);
}

}  // namespace roamsync::sim
