/*
 * Maps a point's scaled coordinates back to the raw integers of its record, so points can be
 * matched by exact value in a hash set; PointKeyHash mixes the three axes into one hash for
 * PoleKeySet, and point_key builds the key from the file's per-axis transforms.
 */
#pragma once
// Points identified by their raw integer coordinates.

#include <cmath>
#include <cstdint>
#include <unordered_set>

#include "classify/geometry/segment_geometry.hpp"
#include "las/transform.hpp"

namespace pointcloud {

struct PointKey {
  int64_t x = 0, y = 0, z = 0;
  friend bool operator==(const PointKey&, const PointKey&) = default;
};

struct PointKeyHash {
  size_t operator()(const PointKey& k) const {
    uint64_t h = static_cast<uint64_t>(k.x) * 0x9E3779B97F4A7C15ull;
    // Each axis is folded in with shifts of the hash so far, so the axes do not combine
    // symmetrically.
    h ^= static_cast<uint64_t>(k.y) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= static_cast<uint64_t>(k.z) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
    return static_cast<size_t>(h ^ (h >> 31));
  }
};

using PoleKeySet = std::unordered_set<PointKey, PointKeyHash>;

// (coordinate - offset) / scale per axis, rounded half away from zero.
inline PointKey point_key(double x, double y, double z, const las::Transforms& t) {
  auto raw = [](double v, const las::Transform& a) {
    return saturating_i64(std::round((v - a.offset) / a.scale));
  };
  return {raw(x, t.x), raw(y, t.y), raw(z, t.z)};
}

}  // namespace pointcloud
