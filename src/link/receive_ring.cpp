#include "link/receive_ring.h"

#include <chrono>

namespace roamsync {

namespace {
constexpr std::uint32_t Next(std::uint32_t index) {
  return index + 1 == ReceiveRing::kSize ? 0 : index + 1;
}
constexpr std::size_t Used(std::uint32_t write, std::uint32_t read) {
  return (write + ReceiveRing::kSize - read) % ReceiveRing::kSize;
}
}  // namespace

std::size_t ReceiveRing::FreeSpace() const {
  return kCapacity - Used(write_.load(std::memory_order_relaxed), read_.load(std::memory_order_acquire));
}

std::size_t ReceiveRing::Available() const {
  return Used(write_.load(std::memory_order_acquire), read_.load(std::memory_order_relaxed));
}

std::size_t ReceiveRing::Put(const std::uint8_t* bytes, std::size_t length) {
  std::uint32_t write = write_.load(std::memory_order_relaxed);
  const std::size_t room = kCapacity - Used(write, read_.load(std::memory_order_acquire));
  const std::size_t count = length < room ? length : room;
  for (std::size_t i = 0; i < count; ++i) {
    slots_[write] = bytes[i];
    write = Next(write);
  }
  if (count == 0) return 0;
  {
    // Publishing under the lock means a consumer that has just found the ring empty and is
    // about to wait cannot miss this wake-up.
    std::lock_guard lock(arrival_mutex_);
    write_.store(write, std::memory_order_release);
  }
  arrival_.notify_one();
  return count;
}

int ReceiveRing::GetByte() {
  const std::uint32_t read = read_.load(std::memory_order_relaxed);
  if (read == write_.load(std::memory_order_acquire)) return -1;
  const int byte = slots_[read];
  slots_[read] = 0;
  read_.store(Next(read), std::memory_order_release);
  return byte;
}

void ReceiveRing::WaitForBytes(unsigned timeout_ms) {
  std::unique_lock lock(arrival_mutex_);
  arrival_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] {
    return read_.load(std::memory_order_relaxed) != write_.load(std::memory_order_acquire) ||
           source_lost_.load(std::memory_order_acquire);
  });
}

void ReceiveRing::MarkSourceLost() {
  {
    std::lock_guard lock(arrival_mutex_);
    source_lost_.store(true, std::memory_order_release);
  }
  arrival_.notify_all();
}

bool ReceiveRing::Lost() const {
  return source_lost_.load(std::memory_order_acquire) &&
         read_.load(std::memory_order_relaxed) == write_.load(std::memory_order_acquire);
}

void ReceiveRing::Clear() {
  // Only the consumer's index moves: resetting the producer's index from this thread would
  // race with a reader that is storing bytes at that moment.
  read_.store(write_.load(std::memory_order_acquire), std::memory_order_release);
}

}  // namespace roamsync
