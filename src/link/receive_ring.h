#pragma once
// The receive ring between the reader thread (single producer) and the command thread
// (single consumer). Each index is advanced only by its owner and published with release
// semantics; the other side loads it with acquire. A full ring refuses bytes instead of
// overwriting unread ones, so the producer must wait for room.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "link/byte_stream.h"

namespace roamsync {

class ReceiveRing final : public ByteSource {
 public:
  static constexpr std::size_t kSize = 0x8000;
  // One slot stays free so that "read index == write index" always means empty.
  static constexpr std::size_t kCapacity = kSize - 1;

  // Producer: stores as many of the bytes as there is room for, in order, and returns how
  // many were stored. Wakes a consumer waiting in WaitForBytes.
  std::size_t Put(const std::uint8_t* bytes, std::size_t length);
  // Producer: room left for Put.
  std::size_t FreeSpace() const;

  // Consumer: the next byte (its slot is zeroed as it is taken), or -1 when empty.
  int GetByte() override;
  void WaitForBytes(unsigned timeout_ms) override;
  // Consumer: discards everything received but not yet taken.
  void Clear();
  std::size_t Available() const;
  // Producer: the device behind the ring has gone; wakes a waiting consumer. Bytes already in
  // the ring can still be taken.
  void MarkSourceLost();
  // Consumer: the source is lost and the ring is empty.
  bool Lost() const override;
  // The source is lost, whether or not bytes are left to take.
  bool SourceLost() const { return source_lost_.load(std::memory_order_acquire); }

  // Where the producer writes next; for tests that check the wrap.
  std::uint32_t WriteIndex() const { return write_.load(std::memory_order_acquire); }

 private:
  std::array<std::uint8_t, kSize> slots_{};
  std::atomic<std::uint32_t> write_{0};
  std::atomic<std::uint32_t> read_{0};
  std::atomic<bool> source_lost_{false};
  std::mutex arrival_mutex_;
  std::condition_variable arrival_;
};

}  // namespace roamsync
