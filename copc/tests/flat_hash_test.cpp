#include <gtest/gtest.h>

#include <random>
#include <unordered_map>
#include <unordered_set>

#include "copc/flat_hash.hpp"

namespace {

using copc::VoxelKey;
using copc::detail::CellKeySet;
using copc::detail::FlatMap;

// Random inserts and erases on keys that cluster in few blocks and levels
// (long probe chains, blocks emptied and refilled), checked against std sets.
TEST(CellKeySet, BehavesAsASetOfKeys) {
  std::mt19937_64 rng(7);
  // Levels 0 and 1 are held as grids of 30 and 60 cells per axis: keys beyond
  // them must still be kept.
  CellKeySet set(30, 60);
  std::unordered_set<uint64_t> want;
  auto random_key = [&] {
    const uint64_t level = rng() % 3;
    const uint64_t x = rng() % 40 + (rng() % 50 == 0 ? 60 : 0), y = rng() % 40, z = rng() % 6;
    return (level << 60) | (x << 40) | (y << 20) | z;
  };
  for (int round = 0; round < 200000; ++round) {
    const uint64_t key = round % 1000 == 0 ? ~uint64_t{0} : random_key();
    switch (rng() % 3) {
      case 0:
      case 1:
        EXPECT_EQ(set.insert(key), want.insert(key).second);
        break;
      case 2:
        set.erase(key);
        want.erase(key);
        break;
    }
    if (round % 997 == 0) {
      ASSERT_EQ(set.size(), want.size());
      for (uint64_t k : want) ASSERT_TRUE(set.contains(k));
    }
  }
  for (int i = 0; i < 1000; ++i) {
    const uint64_t key = random_key();
    EXPECT_EQ(set.contains(key), want.count(key) == 1);
  }
  set.clear();
  EXPECT_TRUE(set.empty());
  EXPECT_FALSE(set.contains(want.empty() ? 0 : *want.begin()));
}

TEST(FlatMap, InsertTakeAndVisitEveryKey) {
  std::mt19937 rng(3);
  FlatMap<VoxelKey, int, copc::detail::empty_voxel_key> map;
  std::unordered_map<VoxelKey, int, copc::VoxelKeyHash> want;
  std::unordered_map<VoxelKey, uint32_t, copc::VoxelKeyHash> hints;
  for (int round = 0; round < 50000; ++round) {
    const VoxelKey key{static_cast<int32_t>(rng() % 4), static_cast<int32_t>(rng() % 8),
                       static_cast<int32_t>(rng() % 8), 0};
    if (rng() % 3 != 0) {
      // Half the lookups go through hints, which growth and erasure make stale.
      if (round % 2 == 0) {
        map[key] += round;
      } else {
        map.at_hinted(key, hints.try_emplace(key, ~uint32_t{0}).first->second) += round;
      }
      want[key] += round;
    } else {
      int taken = -1;
      const bool had = map.take(key, taken);
      EXPECT_EQ(had, want.count(key) == 1);
      if (had) {
        EXPECT_EQ(taken, want[key]);
      }
      want.erase(key);
    }
  }
  ASSERT_EQ(map.size(), want.size());
  size_t visited = 0;
  map.for_each([&](const VoxelKey& k, int v) {
    ++visited;
    EXPECT_EQ(v, want.at(k));
  });
  EXPECT_EQ(visited, want.size());
  EXPECT_EQ(map.take_all().size(), want.size());
  EXPECT_TRUE(map.empty());
}

}  // namespace
