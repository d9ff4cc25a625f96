/*
 * Checks ReceiveRing as a byte queue. Put copies bytes in and returns how many it took, and
 * GetByte hands them back one at a time as 0..255, then -1 once the ring is empty. The cases cover
 * order across the wrap of the write index, Clear dropping unread bytes, and a full ring refusing
 * new bytes until reads free slots.
 */
#include <gtest/gtest.h>

#include <vector>

#include "link/receive_ring.h"

namespace roamsync {
namespace {

std::vector<int> Drain(ReceiveRing& ring) {
  std::vector<int> out;
  // Reads until GetByte goes negative. Returning int keeps a 0xFF byte (255) apart from the -1
  // that means empty.
  for (int b = ring.GetByte(); b >= 0; b = ring.GetByte()) out.push_back(b);
  return out;
}

TEST(ReceiveRing, GivesBytesInOrderThenReportsEmpty) {
  ReceiveRing ring;
  EXPECT_EQ(ring.GetByte(), -1);
  const std::uint8_t bytes[] = {0x00, 0xA0, 0xFF};
  ASSERT_EQ(ring.Put(bytes, 3), 3u);
  EXPECT_EQ(Drain(ring), (std::vector<int>{0x00, 0xA0, 0xFF}));
  EXPECT_EQ(ring.GetByte(), -1);
}

TEST(ReceiveRing, BytesStraddlingTheWrapComeOutInOrder) {
  ReceiveRing ring;
  std::vector<std::uint8_t> filler(ReceiveRing::kSize - 2, 0x55);
  ASSERT_EQ(ring.Put(filler.data(), filler.size()), filler.size());
  Drain(ring);
  const std::uint8_t straddle[] = {1, 2, 3, 4, 5};
  ASSERT_EQ(ring.Put(straddle, 5), 5u);
  // kSize - 2 filler bytes plus five more makes kSize + 3 writes in all, so the index wraps and
  // ends at (kSize + 3) mod kSize = 3.
  EXPECT_EQ(ring.WriteIndex(), 3u) << "the write index wrapped from 32767 to 0";
  EXPECT_EQ(Drain(ring), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(ReceiveRing, ClearDiscardsStaleBytes) {
  ReceiveRing ring;
  const std::uint8_t stale[] = {9, 9, 9};
  ring.Put(stale, 3);
  ring.Clear();
  EXPECT_EQ(ring.GetByte(), -1);
  const std::uint8_t fresh[] = {7};
  ring.Put(fresh, 1);
  EXPECT_EQ(ring.GetByte(), 7);
}

TEST(ReceiveRing, FullRingRefusesInsteadOfOverwritingUnreadBytes) {
  ReceiveRing ring;
  std::vector<std::uint8_t> first(ReceiveRing::kCapacity);
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = static_cast<std::uint8_t>(i);
  ASSERT_EQ(ring.Put(first.data(), first.size()), ReceiveRing::kCapacity);
  EXPECT_EQ(ring.FreeSpace(), 0u);
  const std::uint8_t more[] = {0xEE, 0xEE};
  EXPECT_EQ(ring.Put(more, 2), 0u);
  EXPECT_EQ(ring.GetByte(), 0);
  // After kCapacity bytes, FreeSpace is 0 and Put takes nothing. One GetByte frees one slot, so
  // only one of the two 0xEE bytes fits, and the drained rest is bytes 1..kCapacity-1 followed by
  // 0xEE, still kCapacity bytes in all.
  EXPECT_EQ(ring.Put(more, 2), 1u) << "one slot freed, one byte taken";
  const auto rest = Drain(ring);
  ASSERT_EQ(rest.size(), ReceiveRing::kCapacity);
  EXPECT_EQ(rest.front(), 1);
  // The cast compares against the low eight bits, because the records were filled with i truncated
  // to a byte.
  EXPECT_EQ(rest[rest.size() - 2], static_cast<std::uint8_t>(ReceiveRing::kCapacity - 1));
  EXPECT_EQ(rest.back(), 0xEE);
}

}  // namespace
}  // namespace roamsync
