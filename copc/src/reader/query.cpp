/*
 * Builds a PointIter for a level-of-detail query with an optional box. level_range turns the
 * selection into a half-open range of octree levels. select_nodes walks keys from the root,
 * keeping nodes present in the hierarchy whose cube meets the box. query_points sorts the selected
 * nodes, totals their points and converts the box to raw integer coordinates for per-point
 * filtering. It also binds the reader's stream and a fresh decompressor; the iterator holds a
 * pointer to that stream.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "copc/reader.hpp"

namespace copc {
namespace {

constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();

// Clamps to the int32 range before casting, since converting an out-of-range double is undefined;
// NaN gives 0.
int32_t saturate_i32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return kInt32Max;
  if (v <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

struct LevelRange {
  int32_t min = 0;
  int32_t max = kInt32Max;  // exclusive
};

Result<LevelRange> level_range(const LodSelection& lod, double spacing) {
  switch (lod.kind) {
    case LodSelection::Kind::All:
      return LevelRange{0, kInt32Max};
    case LodSelection::Kind::Level:
      // Level n maps to [n, n+1); for n = INT32_MAX the end stays INT32_MAX to avoid overflow,
      // which leaves that range empty.
      return LevelRange{lod.min, lod.min == kInt32Max ? kInt32Max : lod.min + 1};
    case LodSelection::Kind::LevelMinMax:
      return LevelRange{lod.min, lod.max};
    case LodSelection::Kind::Resolution:
      break;
  }
  const double r = lod.resolution;
  // Rejects zero, negative, subnormal, infinite and NaN resolutions.
  if (!std::isnormal(r) || r < 0) return unexpected(CopcError::invalid_resolution(r));
  // Example: spacing 10 and resolution 1 give log2(10) ≈ 3.32, ceil 4, so levels [0, 5). A
  // resolution of 20 gives -1, yet the range is still at least [0, 1).
  const int32_t q = saturate_i32(std::ceil(std::log2(spacing / r)));
  const int32_t l = q == kInt32Max ? kInt32Max : q + 1;
  return LevelRange{0, l >= 2 ? l : 1};
}

// The children of a key whose coordinates fit 32 bits, in child order. Keys
// beyond that range cannot be stored, so the walk never needs them.
void push_children(const VoxelKey& key, std::vector<VoxelKey>& work) {
  for (int i = 0; i < 8; ++i) {
    // Bit 0 of i picks the x half, bit 1 the y half and bit 2 the z half; for example, i = 5 under
    // key (1,1,0,0) gives (2,3,0,1).
    const int64_t x = 2 * int64_t{key.x} + (i & 1);
    const int64_t y = 2 * int64_t{key.y} + ((i >> 1) & 1);
    const int64_t z = 2 * int64_t{key.z} + ((i >> 2) & 1);
    if (x > kInt32Max || y > kInt32Max || z > kInt32Max) continue;
    work.push_back(VoxelKey{key.level + 1, static_cast<int32_t>(x), static_cast<int32_t>(y),
                            static_cast<int32_t>(z)});
  }
}

Bounds node_cube(const VoxelKey& key, const Vector& root_min, double side) {
  // t is the cube side at this level, the root side halved key.level times.
  const double t = side / std::ldexp(1.0, key.level);
  auto lo = [&](int32_t i, double origin) { return static_cast<double>(i) * t + origin; };
  auto hi = [&](int32_t i, double origin) { return (static_cast<double>(i) + 1) * t + origin; };
  return Bounds{{lo(key.x, root_min.x), lo(key.y, root_min.y), lo(key.z, root_min.z)},
                {hi(key.x, root_min.x), hi(key.y, root_min.y), hi(key.z, root_min.z)}};
}

// Closed intervals: touching faces overlap, and a NaN never separates.
bool overlaps(const Bounds& box, const Bounds& cube) {
  return !(box.max.x < cube.min.x || cube.max.x < box.min.x || box.max.y < cube.min.y ||
           cube.max.y < box.min.y || box.max.z < cube.min.z || cube.max.z < box.min.z);
}

std::vector<OctreeNode> select_nodes(const CopcReader& reader, LevelRange levels,
                                     const BoundsSelection& bounds) {
  std::vector<OctreeNode> selected;
  if (reader.hierarchy().empty()) return selected;
  const CopcInfo& info = reader.copc_info();
  const Vector root_min{info.center_x - info.halfsize, info.center_y - info.halfsize,
                        info.center_z - info.halfsize};
  const double side = (info.center_x + info.halfsize) - (info.center_x - info.halfsize);
  const bool with_box = bounds.kind == BoundsSelection::Kind::Within;

  std::vector<VoxelKey> work{VoxelKey{0, 0, 0, 0}};
  while (!work.empty()) {
    const VoxelKey key = work.back();
    work.pop_back();
    // A key at or beyond the upper level is dropped with its whole subtree, since children only go
    // deeper.
    if (key.level >= levels.max) continue;
    const Entry* entry = reader.find_entry(key);
    // A key missing from the hierarchy ends its subtree too; children are pushed only for present
    // nodes that pass the box test.
    if (entry == nullptr) continue;
    const Bounds cube = node_cube(key, root_min, side);
    if (with_box && !overlaps(bounds.bounds, cube)) continue;
    push_children(key, work);
    // Nodes above the minimum level are not returned but are still searched, so deeper levels are
    // reached.
    if (entry->point_count >= 1 && key.level >= levels.min) {
      OctreeNode node;
      node.entry = *entry;
      node.bounds = cube;
      selected.push_back(std::move(node));
    }
  }
  return selected;
}

}  // namespace

Result<PointIter> query_points(CopcReader& reader, const LodSelection& lod,
                               const BoundsSelection& bounds) {
  auto levels = level_range(lod, reader.copc_info().spacing);
  if (!levels) return unexpected(levels.error());

  PointIter it;
  it.nodes_ = select_nodes(reader, *levels, bounds);
  // Sorted by descending offset because the iterator pops from the back, so chunks are read in
  // increasing file order.
  std::sort(it.nodes_.begin(), it.nodes_.end(), [](const OctreeNode& a, const OctreeNode& b) {
    return a.entry.offset > b.entry.offset;
  });
  // The sum of point counts is the budget that run() counts down.
  for (const OctreeNode& node : it.nodes_) it.total_points_left_ += node.entry.point_count;

  const las::Header& header = reader.header();
  it.transforms_ = header.transforms;
  if (bounds.kind == BoundsSelection::Kind::Within) {
    it.filter_ = true;
    const Bounds& b = bounds.bounds;
    int32_t* outs[6] = {&it.raw_min_.x, &it.raw_min_.y, &it.raw_min_.z,
                        &it.raw_max_.x, &it.raw_max_.y, &it.raw_max_.z};
    const double values[6] = {b.min.x, b.min.y, b.min.z, b.max.x, b.max.y, b.max.z};
    const las::Transform* axes[3] = {&it.transforms_.x, &it.transforms_.y, &it.transforms_.z};
    for (int i = 0; i < 6; ++i) {
      // Each box corner becomes a raw integer through its axis' inverse transform, with i % 3
      // picking x, y or z, so the per-point test compares raw values without scaling.
      auto raw = axes[i % 3]->inverse(values[i]);
      if (!raw) return unexpected(CopcError::las(raw.error().message));
      *outs[i] = *raw;
    }
  }

  las::Source& stream = *reader.stream_;
  // base_ is the file start read back from the stream; chunk offsets from the hierarchy are added
  // to it.
  if (auto r = stream.seek(reader.start_); !r) return unexpected(CopcError::io(r.error().message));
  auto base = stream.position();
  if (!base) return unexpected(CopcError::laz("IoError: " + base.error().message));
  auto decompressor = las::ChunkDecompressor::create(reader.laz_vlr().items);
  if (!decompressor) return unexpected(CopcError::laz(decompressor.error().message));

  it.stream_ = &stream;
  it.base_ = *base;
  it.decompressor_ = std::move(*decompressor);
  it.point_format_ = header.point_format;
  // One record buffer, reused for every decoded point.
  it.point_buffer_.assign(header.point_format.len(), 0);
  return it;
}

}  // namespace copc
