#pragma once
// Records shared by the COPC writer and reader, and the constants of the file layout.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "kelvora/geometry.hpp"
#include "las/vlr.hpp"

namespace copc {

using kelvora::Bounds;
using kelvora::Vector;

inline constexpr uint16_t kHeaderSize = 375;
inline constexpr uint64_t kCopcInfoVlrOffset = 375;
inline constexpr uint64_t kCopcInfoDataOffset = 429;
inline constexpr uint64_t kLazVlrOffset = 589;
inline constexpr const char* kCopcUserId = "copc";
inline constexpr uint16_t kCopcInfoRecordId = 1;
inline constexpr uint16_t kHierarchyRecordId = 1000;
inline constexpr const char* kCopcInfoDescription = "COPC info VLR";
inline constexpr const char* kHierarchyDescription = "EPT Hierarchy";
inline constexpr const char* kProjectionUserId = "LASF_Projection";
inline constexpr uint16_t kWktRecordId = 2112;
inline constexpr const char* kGeneratingSoftware = "COPC-ward v0.5.0";
inline constexpr size_t kEntrySize = 32;
inline constexpr size_t kCopcInfoSize = 160;

struct VoxelKey {
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  friend bool operator==(const VoxelKey&, const VoxelKey&) = default;
};

struct VoxelKeyHash {
  size_t operator()(const VoxelKey& k) const {
    uint64_t h = static_cast<uint32_t>(k.level);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.x);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.y);
    h = h * 0x9E3779B97F4A7C15ull ^ static_cast<uint32_t>(k.z);
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

// The eight children in child order: bit 0 of the child number selects the
// upper half in x, bit 1 in y, bit 2 in z.
std::array<VoxelKey, 8> child_keys(const VoxelKey& key);

struct Entry {
  VoxelKey key;
  uint64_t offset = 0;  // chunk position, or hierarchy page position when point_count is -1
  int32_t byte_size = 0;
  int32_t point_count = 0;  // -1 marks a pointer to a hierarchy page

  void write_to(uint8_t* out) const;  // 32 bytes
  static Entry read_from(const uint8_t* in);
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct CopcInfo {
  double center_x = 0;
  double center_y = 0;
  double center_z = 0;
  double halfsize = 0;
  double spacing = 0;
  uint64_t root_hier_offset = 0;
  uint64_t root_hier_size = 0;
  double gpstime_minimum = 0;
  double gpstime_maximum = 0;

  // The nine values followed by 88 zero bytes.
  std::array<uint8_t, kCopcInfoSize> to_bytes() const;
  // The nine values from the first 72 bytes of `in`.
  static CopcInfo read_from(const uint8_t* in);
  friend bool operator==(const CopcInfo&, const CopcInfo&) = default;
};

struct OctreeNode {
  std::vector<OctreeNode> children;  // empty or the eight children in child order
  Entry entry;
  Bounds bounds;
  // The writer's mark of a node written early by its buffer limit (its key is
  // then in `flushed_nodes`): placement looks it up here, without hashing.
  bool flushed = false;
};

// No children (room for eight), key (-1, 0, 0, 0), zero entry and bounds.
OctreeNode new_octree_node();

las::Vlr copc_info_to_vlr(const CopcInfo& info);
las::Vlr hierarchy_to_vlr(const std::vector<Entry>& entries);

}  // namespace copc
