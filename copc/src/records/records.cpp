/*
 * Lays out the COPC hierarchy entry and info record as raw bytes, copying each field in host byte
 * order at fixed offsets, and wraps them as LAS VLRs. child_keys derives the eight keys one level
 * below a voxel key. new_octree_node gives the empty starting state of a writer-side node.
 */
#include "copc/records.hpp"

#include <cstring>

namespace copc {
namespace {

// memcpy writes the value's bytes with no alignment requirement on out, in host order.
template <class T>
void put(uint8_t* out, T v) {
  std::memcpy(out, &v, sizeof v);  // little-endian host
}

template <class T>
T get(const uint8_t* in) {
  T v;
  std::memcpy(&v, in, sizeof v);
  return v;
}

}  // namespace

// Bit 0 of i selects the x half, bit 1 the y half and bit 2 the z half. For example, key (1, 1, 0,
// 1) with i = 5 (binary 101) gives (2, 3, 0, 3).
std::array<VoxelKey, 8> child_keys(const VoxelKey& key) {
  std::array<VoxelKey, 8> out;
  for (int i = 0; i < 8; ++i) {
    // Unsigned arithmetic: keys of hostile files may not fit, and must not overflow.
    auto child = [](int32_t v, int bit) {
      // The product wraps modulo 2^32 rather than overflowing a signed int.
      return static_cast<int32_t>(2u * static_cast<uint32_t>(v) + static_cast<uint32_t>(bit));
    };
    out[i] = VoxelKey{static_cast<int32_t>(static_cast<uint32_t>(key.level) + 1u),
                      child(key.x, i & 1), child(key.y, (i >> 1) & 1), child(key.z, (i >> 2) & 1)};
  }
  return out;
}

// Fills 32 bytes: level, x, y and z as int32 at offsets 0 to 12, offset as uint64 at 16, then
// byte_size and point_count as int32 at 24 and 28. read_from reads the same offsets.
void Entry::write_to(uint8_t* out) const {
  put(out + 0, key.level);
  put(out + 4, key.x);
  put(out + 8, key.y);
  put(out + 12, key.z);
  put(out + 16, offset);
  put(out + 24, byte_size);
  put(out + 28, point_count);
}

Entry Entry::read_from(const uint8_t* in) {
  Entry e;
  e.key =
      VoxelKey{get<int32_t>(in), get<int32_t>(in + 4), get<int32_t>(in + 8), get<int32_t>(in + 12)};
  e.offset = get<uint64_t>(in + 16);
  e.byte_size = get<int32_t>(in + 24);
  e.point_count = get<int32_t>(in + 28);
  return e;
}

std::array<uint8_t, kCopcInfoSize> CopcInfo::to_bytes() const {
  // Nine 8-byte fields fill offsets 0 to 71. Any remaining bytes of kCopcInfoSize stay zero
  // because of the value-initialisation.
  std::array<uint8_t, kCopcInfoSize> out{};
  uint8_t* p = out.data();
  put(p + 0, center_x);
  put(p + 8, center_y);
  put(p + 16, center_z);
  put(p + 24, halfsize);
  put(p + 32, spacing);
  put(p + 40, root_hier_offset);
  put(p + 48, root_hier_size);
  put(p + 56, gpstime_minimum);
  put(p + 64, gpstime_maximum);
  return out;
}

CopcInfo CopcInfo::read_from(const uint8_t* p) {
  // The braces follow CopcInfo's member order, which must match the offsets used by to_bytes.
  return CopcInfo{get<double>(p + 0),    get<double>(p + 8),  get<double>(p + 16),
                  get<double>(p + 24),   get<double>(p + 32), get<uint64_t>(p + 40),
                  get<uint64_t>(p + 48), get<double>(p + 56), get<double>(p + 64)};
}

OctreeNode new_octree_node() {
  OctreeNode node;
  node.children.reserve(8);
  // Level -1 is below the root's level 0, so this key matches no placed node.
  node.entry.key = VoxelKey{-1, 0, 0, 0};
  return node;
}

las::Vlr copc_info_to_vlr(const CopcInfo& info) {
  auto bytes = info.to_bytes();
  return las::Vlr{kCopcUserId, kCopcInfoRecordId, kCopcInfoDescription,
                  std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

las::Vlr hierarchy_to_vlr(const std::vector<Entry>& entries) {
  las::Vlr vlr{kCopcUserId, kHierarchyRecordId, kHierarchyDescription, {}};
  // Entries are packed back to back, kEntrySize bytes each. An empty list gives a record with no
  // data.
  vlr.data.resize(entries.size() * kEntrySize);
  for (size_t i = 0; i < entries.size(); ++i) entries[i].write_to(vlr.data.data() + i * kEntrySize);
  return vlr;
}

}  // namespace copc
