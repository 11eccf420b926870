/*
 * Tests the fixed forms of COPC records: child keys, the 32-byte hierarchy entry, the info and
 * hierarchy VLRs, a fresh octree node, and closed containment in Bounds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "copc/records.hpp"

namespace {

using copc::VoxelKey;

TEST(Records, ChildKeysInChildOrder) {
  auto kids = copc::child_keys(VoxelKey{2, 1, 3, 0});
  // Child i has x = 2x + (i & 1), y = 2y + ((i >> 1) & 1), z = 2z + ((i >> 2) & 1), so x varies
  // fastest.
  const VoxelKey want[8] = {{3, 2, 6, 0}, {3, 3, 6, 0}, {3, 2, 7, 0}, {3, 3, 7, 0},
                            {3, 2, 6, 1}, {3, 3, 6, 1}, {3, 2, 7, 1}, {3, 3, 7, 1}};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(kids[i], want[i]) << i;
}

TEST(Records, EntryByteForm) {
  copc::Entry e{{1, 2, 3, 4}, 0x0102030405060708ull, 1000, -1};
  uint8_t bytes[32];
  e.write_to(bytes);
  // Little-endian: the four key int32s, the uint64 offset, then two int32s; 1000 is e8 03 and -1
  // is ff ff ff ff.
  const uint8_t want[32] = {1, 0, 0, 0, 2, 0, 0, 0, 3,    0, 0, 0, 4,    0,    0,    0,
                            8, 7, 6, 5, 4, 3, 2, 1, 0xe8, 3, 0, 0, 0xff, 0xff, 0xff, 0xff};
  EXPECT_EQ(std::memcmp(bytes, want, 32), 0);
  EXPECT_EQ(copc::Entry::read_from(bytes), e);
}

TEST(Records, CopcInfoVlrHasValuesThenZeros) {
  copc::CopcInfo info{1.5, -2.0, 3.0, 10.0, 0.25, 1234, 64, -5.0, 7.0};
  auto vlr = copc::copc_info_to_vlr(info);
  EXPECT_EQ(vlr.user_id, "copc");
  EXPECT_EQ(vlr.record_id, 1);
  EXPECT_EQ(vlr.description, "COPC info VLR");
  ASSERT_EQ(vlr.data.size(), 160u);
  double center_y;
  uint64_t hier_offset;
  double gps_max;
  // Doubles at 8-byte steps: center y at 8, root hierarchy offset at 40, GPS maximum at 64; bytes
  // 72 to 159 stay zero.
  std::memcpy(&center_y, vlr.data.data() + 8, 8);
  std::memcpy(&hier_offset, vlr.data.data() + 40, 8);
  std::memcpy(&gps_max, vlr.data.data() + 64, 8);
  EXPECT_EQ(center_y, -2.0);
  EXPECT_EQ(hier_offset, 1234u);
  EXPECT_EQ(gps_max, 7.0);
  for (size_t i = 72; i < 160; ++i) EXPECT_EQ(vlr.data[i], 0) << i;
}

TEST(Records, HierarchyVlrAndNewNode) {
  std::vector<copc::Entry> entries{{{0, 0, 0, 0}, 700, 50, 10}, {{1, 1, 0, 1}, 750, 20, 3}};
  auto vlr = copc::hierarchy_to_vlr(entries);
  EXPECT_EQ(vlr.record_id, 1000);
  EXPECT_EQ(vlr.description, "EPT Hierarchy");
  ASSERT_EQ(vlr.data.size(), 64u);
  // Entries are packed 32 bytes apart, so the second starts at 32.
  EXPECT_EQ(copc::Entry::read_from(vlr.data.data() + 32), entries[1]);

  auto node = copc::new_octree_node();
  EXPECT_TRUE(node.children.empty());
  EXPECT_GE(node.children.capacity(), 8u);
  // A fresh node has level -1 and room for eight children.
  EXPECT_EQ(node.entry.key, (VoxelKey{-1, 0, 0, 0}));
  EXPECT_EQ(node.entry.point_count, 0);
}

TEST(Records, BoundsContainmentIsClosedAndNaNStaysInside) {
  copc::Bounds b{{0, 0, 0}, {1, 1, 1}};
  EXPECT_TRUE(b.contains({1, 0, 0.5}));
  EXPECT_FALSE(b.contains({1.0000001, 0, 0}));
  // A NaN coordinate fails every comparison, so it never places a point outside.
  EXPECT_TRUE(b.contains({std::numeric_limits<double>::quiet_NaN(), 0.5, 0.5}));
}

}  // namespace
