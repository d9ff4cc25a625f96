#include "flash_memory.h"

#include <algorithm>

#include "link/command_set.h"

namespace roamsync::sim {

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

bool FlashMemory::Read(std::uint32_t address, std::span<std::uint8_t> out) const {
  const auto* region = Find(address, static_cast<std::uint32_t>(out.size()));
  if (!region) return false;
  std::copy_n(region->bytes.begin() + (address - region->base), out.size(), out.begin());
  return true;
}

bool FlashMemory::EraseUnitAt(std::uint32_t address) {
  const std::uint32_t unit = roamsync::EraseUnitAt(address);
  const std::uint32_t start = address & ~(unit - 1);
  auto* region = Find(start, unit);
  if (!region) return false;
  std::fill_n(region->bytes.begin() + (start - region->base), unit, 0xFF);
  return true;
}

bool FlashMemory::ProgramAnd(std::uint32_t address, std::span<const std::uint8_t> data) {
  auto* region = Find(address, static_cast<std::uint32_t>(data.size()));
  if (!region) return false;
  auto* target = region->bytes.data() + (address - region->base);
  for (std::size_t i = 0; i < data.size(); ++i) target[i] &= data[i];
  return true;
}

std::uint8_t* FlashMemory::Direct(std::uint32_t address, std::uint32_t length) {
  auto* region = Find(address, length);
  return region ? region->bytes.data() + (address - region->base) : nullptr;
}

const std::uint8_t* FlashMemory::Direct(std::uint32_t address, std::uint32_t length) const {
  return const_cast<FlashMemory*>(this)->Direct(address, length);
}

}  // namespace roamsync::sim
