// Placing one point in the octree: greedily (each node up to max_node_size
// points) or by sampling (the shallowest node whose cell for the point is free).

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "copc/writer.hpp"
#include "writer/placement_steps.hpp"

namespace copc {
namespace {

Vector position_of(const las::Point& p) {
  return Vector{p.x, p.y, p.z};
}

// The header counts the point and widens its bounds to it. The bounds start
// from the input header's box, not from the first point.
void count_point(las::Header& header, const las::Point& p) {
  const Bounds before = header.bounds;
  header.add_point(p);
  Bounds& b = header.bounds;
  b = before;
  if (p.x < b.min.x) b.min.x = p.x;
  if (p.y < b.min.y) b.min.y = p.y;
  if (p.z < b.min.z) b.min.z = p.z;
  if (p.x > b.max.x) b.max.x = p.x;
  if (p.y > b.max.y) b.max.y = p.y;
  if (p.z > b.max.z) b.max.z = p.z;
}

// A NaN time changes neither end.
void update_gps_range(CopcInfo& info, const las::Point& p) {
  const double t = p.gps_time.value_or(0.0);
  if (info.gpstime_minimum > t) info.gpstime_minimum = t;
  if (info.gpstime_maximum < t) info.gpstime_maximum = t;
}

// Grows a node's cell list by half its size rather than doubling, as the
// record buffers grow: together they make up most of the writer's memory.
template <class T>
void reserve_for(std::vector<T>& v, size_t more) {
  if (v.size() + more <= v.capacity()) return;
  v.reserve(std::max({v.size() + more, v.capacity() + v.capacity() / 2, 512 / sizeof(T)}));
}

// Packs the point into `w.record` (sized to the record length at creation);
// a failure is kept in `error`.
detail::PreparedPoint pack_into_scratch(CopcWriter& w, const las::Point& p,
                                        std::optional<CopcError>& error) {
  detail::PreparedPoint prepared;
  auto packed = las::encode_point(p, w.header.point_format, w.header.transforms, w.record.data());
  if (packed) {
    prepared.record = w.record.data();
  } else {
    error = CopcError::las(packed.error().message);
    prepared.error = &*error;
  }
  return prepared;
}

// Appends the packed record to the node's buffer; `counted` says whether its
// bytes count in buffered_bytes.
void store_record(CopcWriter& w, detail::TreeNode& node, bool counted, const uint8_t* record) {
  const size_t len = w.record.size();
  NodeBuffer& buffer = w.node_buffers.at_hinted(node.key, node.buffer_slot);
  buffer.node = &node;
  buffer.bytes.append(record, len);
  if (counted) {
    buffer.counted += len;
    w.buffered_bytes += len;
  } else {
    w.greedy_since_spill += len;
  }
}

bool axis_contains(double v, double min, double max) {
  return !(v > max || v < min);
}

// Pushes the children that contain the point, in child order so that the
// highest is examined first. A child's extent on one axis is shared by the
// four children with the same bit for that axis, so three pairs of
// comparisons decide for all eight (a point on a shared face is in both).
void push_children_containing(CopcWriter& w, detail::TreeNode& node, const Vector& p) {
  detail::TreeNode* c = w.tree.children(node);
  const Vector& o = w.tree.root_cube().min;
  const int32_t level = c[0].key.level;
  // Faces as each child's cube has them: the lower from its own index, the
  // upper from the index after it.
  auto in = [&](double v, int32_t k, double origin) {
    return axis_contains(v, w.tree.face(level, k, origin),
                         w.tree.face(level, int64_t{k} + 1, origin));
  };
  const bool in_x[2] = {in(p.x, c[0].key.x, o.x), in(p.x, c[1].key.x, o.x)};
  const bool in_y[2] = {in(p.y, c[0].key.y, o.y), in(p.y, c[2].key.y, o.y)};
  const bool in_z[2] = {in(p.z, c[0].key.z, o.z), in(p.z, c[4].key.z, o.z)};
  for (size_t i = 0; i < 8; ++i) {
    if (in_x[i & 1] && in_y[(i >> 1) & 1] && in_z[(i >> 2) & 1]) w.walk.push_back(&c[i]);
  }
}

// Starts a walk at the root when the root contains the point.
void start_walk(CopcWriter& w, const Vector& p) {
  w.walk.clear();
  if (w.tree.root_cube().contains(p)) w.walk.push_back(&w.tree.root());
}

bool strictly_inside(const Bounds& b, const Vector& p) {
  return p.x > b.min.x && p.x < b.max.x && p.y > b.min.y && p.y < b.max.y && p.z > b.min.z &&
         p.z < b.max.z;
}

// Deeper paths than this go through the walk.
constexpr int32_t kMaxPathLevel = 30;

// Which child of a node at one axis holds v, given the faces of the two
// children on that axis (lower, shared, upper): 0 or 1, or -1 when v is on the
// shared face (then both do) or in neither.
int child_bit(double v, double lower, double shared, double upper) {
  if (v < shared) return v >= lower ? 0 : -1;
  if (v > shared) return v <= upper ? 1 : -1;
  return -1;
}

}  // namespace

namespace detail {

Entry entry_for(const VoxelKey& key, const ChunkInfo& info) {
  return Entry{key, info.chunk_start, static_cast<int32_t>(info.byte_count),
               static_cast<int32_t>(info.point_count)};
}

void mark_flushed(CopcWriter& w, TreeNode& node) {
  w.flushed_nodes.insert(node.key);
  node.flushed = true;
}

TreeNode* greedy_path(CopcWriter& w, const Vector& p, int32_t min_level, TreeNode* from) {
  if (!w.tree.root_cube().contains(p) || p.x != p.x || p.y != p.y || p.z != p.z) return nullptr;
  const Vector& o = w.tree.root_cube().min;
  TreeNode* node = from != nullptr ? from : &w.tree.root();
  while (node->key.level < min_level || node->point_count >= w.max_node_size || node->flushed) {
    if (node->key.level >= kMaxPathLevel) return nullptr;
    TreeNode* kids = w.tree.split(*node);
    const int32_t level = kids[0].key.level;
    auto bit = [&](double v, int32_t k, double origin) {
      return child_bit(v, w.tree.face(level, k, origin), w.tree.face(level, int64_t{k} + 1, origin),
                       w.tree.face(level, int64_t{k} + 2, origin));
    };
    const int bx = bit(p.x, kids[0].key.x, o.x);
    const int by = bit(p.y, kids[0].key.y, o.y);
    const int bz = bit(p.z, kids[0].key.z, o.z);
    if ((bx | by | bz) < 0) return nullptr;
    node = &kids[bx | (by << 1) | (bz << 2)];
  }
  return node;
}

TreeNode* greedy_walk(CopcWriter& w, const Vector& p, int32_t min_level) {
  start_walk(w, p);
  while (!w.walk.empty()) {
    TreeNode* node = w.walk.back();
    w.walk.pop_back();
    if (node->key.level >= min_level && node->point_count < w.max_node_size && !node->flushed) {
      return node;
    }
    w.tree.split(*node);
    push_children_containing(w, *node, p);
  }
  return nullptr;
}

void walk_candidates(CopcWriter& w, const Vector& p, int32_t max_level) {
  w.candidates.clear();
  start_walk(w, p);
  while (!w.walk.empty()) {
    TreeNode* node = w.walk.back();
    w.walk.pop_back();
    // Nodes below the depth exist only where points went greedily below
    // flushed ones; sampling into them too would make them small chunks that
    // the next flush writes first, splitting again below them, without end.
    const bool descend = node->key.level < max_level;
    if (descend) w.tree.split(*node);
    if (!node->flushed) w.candidates.push_back(node);
    if (descend) push_children_containing(w, *node, p);
  }
}

bool deepest_path_node(const Octree& tree, const Vector& p, int32_t max_level, uint32_t index[3]) {
  if (max_level < 0 || max_level > kMaxPathLevel) return false;
  const Bounds& root = tree.root_cube();
  if (!root.contains(p)) return false;
  // The node indices at the deepest level, estimated, then checked against
  // that node's cube, so an estimate that is off by one only sends the point
  // to the walk.
  const double cells = static_cast<double>(uint32_t{1} << max_level);
  const double side = (root.max.x - root.min.x) / cells;
  const double fx = (p.x - root.min.x) / side;
  const double fy = (p.y - root.min.y) / side;
  const double fz = (p.z - root.min.z) / side;
  if (!(fx >= 0 && fx < cells && fy >= 0 && fy < cells && fz >= 0 && fz < cells)) return false;
  index[0] = static_cast<uint32_t>(fx);
  index[1] = static_cast<uint32_t>(fy);
  index[2] = static_cast<uint32_t>(fz);

  // Strictly inside the deepest node: then no sibling on the way holds the
  // point, since siblings share faces, and the walk too visits only this path.
  // The deepest node's faces are faces of each of its ancestors (a node's side
  // is its parent's halved exactly while it is a normal number, so the same
  // face comes out of either level's formula), and faces grow with their
  // index: strictly inside the deepest node is strictly inside every node
  // above it.
  if (max_level == 0) return true;
  if (!(tree.side(max_level) >= std::numeric_limits<double>::min())) return false;
  const VoxelKey deepest{max_level, static_cast<int32_t>(index[0]), static_cast<int32_t>(index[1]),
                         static_cast<int32_t>(index[2])};
  return strictly_inside(tree.cube(deepest), p);
}

TreeNode& candidates_on_path(CopcWriter& w, const uint32_t index[3], int32_t max_level) {
  TreeNode* path[kMaxPathLevel + 1];
  size_t count = 0;
  TreeNode* node = &w.tree.root();
  for (int32_t level = 0;; ++level) {
    if (!node->flushed) path[count++] = node;
    if (level == max_level) break;
    TreeNode* kids = w.tree.split(*node);
    const int shift = max_level - level - 1;
    const size_t child = ((index[0] >> shift) & 1u) | (((index[1] >> shift) & 1u) << 1) |
                         (((index[2] >> shift) & 1u) << 2);
    node = &kids[child];
  }
  w.candidates.assign(path, path + count);
  return *node;
}

TreeNode* path_candidates(CopcWriter& w, const Vector& p, int32_t max_level) {
  uint32_t index[3];
  if (!deepest_path_node(w.tree, p, max_level, index)) return nullptr;
  return &candidates_on_path(w, index, max_level);
}

}  // namespace detail

namespace {

// floor(q) clamped to [0, cells - 1] (NaN to 0), without a call to floor: for
// 0 <= q < cells truncation is the floor.
uint64_t cell_index(double q, double cells) {
  if (!(q >= 0)) return 0;  // below, or NaN
  const double i = q >= cells ? cells - 1 : q;
  if (i >= 4294967295.0) return 4294967295u;
  return static_cast<uint32_t>(i);
}

uint64_t pack_cell_key(int32_t level, uint64_t ix, uint64_t iy, uint64_t iz) {
  const uint64_t lv = static_cast<uint64_t>(level) % 16;
  const uint64_t mask = (uint64_t{1} << 20) - 1;
  return (lv << 60) | ((ix & mask) << 40) | ((iy & mask) << 20) | (iz & mask);
}

// True when scaling by a power of two commutes with C * rel / side for every
// level's C: every intermediate then stays a normal float.
bool scales_exactly(double rel, double side) {
  constexpr double kLow = 0x1p-300, kHigh = 0x1p300;
  const double a = std::fabs(rel);
  return side >= kLow && side <= kHigh && (a == 0 || (a >= kLow && a <= kHigh));
}

}  // namespace

uint64_t cell_key(const CopcInfo& info, int32_t level, double x, double y, double z) {
  const double side = info.halfsize + info.halfsize;
  const double cells = level == 0 ? static_cast<double>(kRootCellsPerAxis)
                                  : static_cast<double>(kNodeCellsPerAxis) *
                                        static_cast<double>(uint64_t{1} << (level % 32));
  auto index = [&](double v, double center) {
    const double rel = v - (center - info.halfsize);
    return cell_index(cells * rel / side, cells);
  };
  return pack_cell_key(level, index(x, info.center_x), index(y, info.center_y),
                       index(z, info.center_z));
}

namespace detail {

PointCells::PointCells(const CopcInfo& info, double x, double y, double z)
    : info_(info), x_(x), y_(y), z_(z) {
  const double side = info.halfsize + info.halfsize;
  const double rel[3] = {x - (info.center_x - info.halfsize), y - (info.center_y - info.halfsize),
                         z - (info.center_z - info.halfsize)};
  scalable_ =
      scales_exactly(rel[0], side) && scales_exactly(rel[1], side) && scales_exactly(rel[2], side);
  // C = 221 * 2^L: C * rel / side is 2^L times its level-1 value exactly, so
  // three divisions serve every level below the root.
  const double cells1 = static_cast<double>(kNodeCellsPerAxis);
  for (size_t a = 0; a < 3; ++a) q_[a] = cells1 * rel[a] / side;
}

uint64_t PointCells::key(int32_t level) const {
  if (level < 1 || level >= 32 || !scalable_) return cell_key(info_, level, x_, y_, z_);
  const double scale = static_cast<double>(uint64_t{1} << level);
  const double cells = static_cast<double>(kNodeCellsPerAxis) * scale;
  return pack_cell_key(level, cell_index(q_[0] * scale, cells), cell_index(q_[1] * scale, cells),
                       cell_index(q_[2] * scale, cells));
}

}  // namespace detail

Result<void> add_point_greedy(CopcWriter& w, const las::Point& p) {
  std::optional<CopcError> error;
  return detail::place_greedy(w, p, pack_into_scratch(w, p, error));
}

Result<void> add_point_stochastic(CopcWriter& w, const las::Point& p, uint64_t depth) {
  std::optional<CopcError> error;
  return detail::place_sampled(w, p, depth, pack_into_scratch(w, p, error));
}

namespace detail {

Result<void> place_greedy(CopcWriter& w, const las::Point& p, const PreparedPoint& prepared) {
  count_point(w.header, p);
  update_gps_range(w.copc_info, p);

  const Vector pos = position_of(p);
  TreeNode* chosen = greedy_path(w, pos);
  if (chosen == nullptr) chosen = greedy_walk(w, pos);
  if (chosen == nullptr) return unexpected(CopcError::simple(CopcErrorKind::PointNotPlaced));

  chosen->point_count += 1;
  const VoxelKey key = chosen->key;
  if (prepared.record == nullptr) return unexpected(*prepared.error);
  store_record(w, *chosen, false, prepared.record);

  if (chosen->point_count >= w.max_node_size) {
    NodeBuffer buffer;
    w.node_buffers.take(key, buffer);
    // Bytes the sampled placement put in this node leave the count with it.
    w.buffered_bytes -= buffer.counted;
    auto records = whole_records(w, std::move(buffer));
    if (!records) return unexpected(records.error());
    if (auto r = queue_chunk(w, key, std::move(*records)); !r) return r;
  }
  return spill_greedy_buffers(w);
}

Result<void> place_sampled(CopcWriter& w, const las::Point& p, uint64_t depth,
                           const PreparedPoint& prepared) {
  const Vector pos = position_of(p);
  const auto max_level = static_cast<int32_t>(static_cast<uint32_t>(depth));

  // The node at the depth on the point's path, when the path was taken directly.
  TreeNode* path_end = nullptr;
  if (prepared.path != nullptr) {
    path_end = &candidates_on_path(w, prepared.path, max_level);
  } else if ((path_end = path_candidates(w, pos, max_level)) == nullptr) {
    walk_candidates(w, pos, max_level);
  }
  if (w.candidates.empty()) return place_greedy(w, p, prepared);

  TreeNode* chosen = nullptr;
  std::optional<PointCells> cells_of_point;  // for levels not prepared
  for (TreeNode* candidate : w.candidates) {
    const int32_t level = candidate->key.level;
    uint64_t cell;
    bool inserted;
    if (level >= 0 && level < prepared.cell_levels) {
      cell = prepared.cells[2 * level];
      inserted = w.occupied_cells.insert_hashed(cell, prepared.cells[2 * level + 1]);
    } else {
      if (!cells_of_point) cells_of_point.emplace(w.copc_info, p.x, p.y, p.z);
      cell = cells_of_point->key(level);
      inserted = w.occupied_cells.insert(cell);
    }
    if (inserted) {
      chosen = candidate;
      std::vector<uint64_t>& cells = w.node_cells.at_hinted(chosen->key, chosen->cells_slot);
      reserve_for(cells, 1);
      cells.push_back(cell);
      // As for the record buffers: the node's next cell comes much later.
      __builtin_prefetch(cells.data() + cells.size(), 1);
      break;
    }
  }
  if (chosen == nullptr && w.candidates.back()->key.level < max_level) {
    // Every cell taken and no candidate at the depth: the buffer limit closed
    // the node there. A shallow node that took such points would fill with
    // them, level by level up to the root; they go below the depth instead, to
    // the node that greedy placement chooses there, without a cell. Their bytes
    // count towards the limit as sampled ones do, so the next flush writes
    // these deepest nodes first instead of moving them to the spill file.
    chosen = greedy_path(w, pos, max_level + 1, path_end);
    if (chosen == nullptr) chosen = greedy_walk(w, pos, max_level + 1);
    if (chosen == nullptr) return unexpected(CopcError::simple(CopcErrorKind::PointNotPlaced));
  }
  // Every cell taken at the depth: the last candidate takes the point without a cell.
  if (chosen == nullptr) chosen = w.candidates.back();

  chosen->point_count += 1;
  count_point(w.header, p);
  update_gps_range(w.copc_info, p);
  // A failure to pack is reported where the placement reports it.
  if (prepared.record == nullptr) return unexpected(*prepared.error);
  store_record(w, *chosen, true, prepared.record);
  return flush_over_limit(w);
}

}  // namespace detail

}  // namespace copc
