#pragma once
// Reading COPC files: opening with the whole hierarchy in memory, queries by
// level of detail and box, and point iteration chunk by chunk.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "copc/error.hpp"
#include "copc/records.hpp"
#include "las/header.hpp"
#include "las/io.hpp"
#include "las/laz.hpp"
#include "las/point.hpp"

namespace copc {

using Hierarchy = std::unordered_map<VoxelKey, Entry, VoxelKeyHash>;

// Which octree levels a query selects.
struct LodSelection {
  enum class Kind { All, Resolution, Level, LevelMinMax };
  Kind kind = Kind::All;
  double resolution = 0;  // Resolution
  int32_t min = 0;        // Level: the level; LevelMinMax: the lowest level
  int32_t max = 0;        // LevelMinMax: the first level not selected

  static LodSelection all() { return {}; }
  static LodSelection by_resolution(double r) { return {Kind::Resolution, r, 0, 0}; }
  static LodSelection by_level(int32_t level) { return {Kind::Level, 0, level, 0}; }
  static LodSelection by_level_min_max(int32_t lo, int32_t hi) {
    return {Kind::LevelMinMax, 0, lo, hi};
  }
};

// No box, or a closed box in file coordinates (after scale and offset).
struct BoundsSelection {
  enum class Kind { All, Within };
  Kind kind = Kind::All;
  Bounds bounds;

  static BoundsSelection all() { return {}; }
  static BoundsSelection within(const Bounds& b) { return {Kind::Within, b}; }
};

class PointIter;

// Raw coordinates of decoded nodes, kept so that many small queries over one
// reader (one per pole, say) decode each node once. Holds at most `max_bytes`
// of coordinates; past that it starts over.
class NodeXyzCache {
 public:
  explicit NodeXyzCache(size_t max_bytes = size_t{128} << 20) : max_bytes_(max_bytes) {}

 private:
  friend struct PointIterStep;
  std::unordered_map<VoxelKey, std::vector<las::RawXyz>, VoxelKeyHash> nodes_;
  size_t bytes_ = 0;
  size_t max_bytes_;
};

// An open COPC file. Every file offset it follows is taken relative to start(),
// the stream position at the moment the file was opened.
class CopcReader {
 public:
  const las::Header& header() const { return header_; }
  const las::LazVlr& laz_vlr() const { return laz_vlr_; }
  const CopcInfo& copc_info() const { return copc_info_; }
  // Every entry that describes a node; page pointers are not kept.
  const Hierarchy& hierarchy() const { return hierarchy_; }
  size_t entry_count() const { return hierarchy_.size(); }
  const Entry* find_entry(const VoxelKey& key) const;
  uint64_t start() const { return start_; }

 private:
  CopcReader() = default;  // made only by open_reader
  friend Result<CopcReader> open_reader(std::unique_ptr<las::Source> stream);
  friend Result<PointIter> query_points(CopcReader& reader, const LodSelection& lod,
                                        const BoundsSelection& bounds);

  las::Header header_;
  las::LazVlr laz_vlr_;
  CopcInfo copc_info_;
  Hierarchy hierarchy_;
  uint64_t start_ = 0;
  std::unique_ptr<las::Source> stream_;
};

// Takes ownership of a seekable stream positioned at a COPC file's header. On
// failure the stream is closed before the error is returned.
Result<CopcReader> open_reader(std::unique_ptr<las::Source> stream);

// The nine values of the info record from the first 72 bytes of its data.
Result<CopcInfo> parse_copc_info(std::span<const uint8_t> data);

// floor(page_size / 32) entries from the start of `bytes`, or from the stream's
// current position. Fails with "failed to fill whole buffer" when the bytes run out.
Result<std::vector<Entry>> parse_hierarchy_page(std::span<const uint8_t> bytes, uint64_t page_size);
Result<std::vector<Entry>> read_hierarchy_page(las::Source& stream, uint64_t page_size);

struct RawBox {
  int32_t x = 0, y = 0, z = 0;
};

// Decodes the points of the selected nodes, chunks in ascending file order. Uses
// the reader's stream: it must not outlive the reader, and a reader serves one
// iterator at a time.
class PointIter {
 public:
  int64_t total_points_left() const { return total_points_left_; }
  // The selected nodes still to read; the next one is at the back.
  const std::vector<OctreeNode>& nodes() const { return nodes_; }

 private:
  friend Result<PointIter> query_points(CopcReader& reader, const LodSelection& lod,
                                        const BoundsSelection& bounds);
  friend Result<bool> next_point(PointIter& it, las::Point& out);
  friend Result<bool> next_raw_xyz(PointIter& it, NodeXyzCache& cache, las::RawXyz& out);
  friend struct PointIterStep;
  const std::vector<las::RawXyz>* cached_node_ = nullptr;  // next_raw_xyz's current node
  size_t cached_at_ = 0;

  las::Source* stream_ = nullptr;
  uint64_t base_ = 0;
  std::vector<OctreeNode> nodes_;  // largest chunk offset first
  std::unique_ptr<las::ChunkDecompressor> decompressor_;
  std::vector<uint8_t> point_buffer_;
  las::Format point_format_;
  las::Transforms transforms_;
  int64_t node_points_left_ = 0;
  int64_t total_points_left_ = 0;
  bool filter_ = false;
  RawBox raw_min_;
  RawBox raw_max_;
  bool finished_ = false;
};

// Fails with InvalidResolution for a resolution that is not positive and
// normal, and with Las when a box corner has no raw 32-bit coordinate.
Result<PointIter> query_points(CopcReader& reader, const LodSelection& lod,
                               const BoundsSelection& bounds);

// The next point into `out`: true for a point, false at the end. After the end
// or an error every further call gives the end.
Result<bool> next_point(PointIter& it, las::Point& out);
// The same, returning the point itself (nullopt at the end).
Result<std::optional<las::Point>> next_point(PointIter& it);

// The raw x, y, z of the next point, in the same order and with the same box
// test as next_point, each node's chunk decoded through `cache`. Use one kind
// of step per iterator.
Result<bool> next_raw_xyz(PointIter& it, NodeXyzCache& cache, las::RawXyz& out);

}  // namespace copc
