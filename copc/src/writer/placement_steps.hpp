#pragma once
// Steps shared by the placement paths and closing.

#include "copc/writer.hpp"

namespace copc::detail {

// The hierarchy entry of a written chunk.
Entry entry_for(const VoxelKey& key, const ChunkInfo& info);

// The node that takes a greedily placed point: the first one on the walk from
// the root, highest children first, that is at `min_level` or deeper, holds
// fewer than `max_node_size` points and is not flushed, splitting the nodes it
// passes; nullptr when there is none.
TreeNode* greedy_walk(CopcWriter& w, const Vector& p, int32_t min_level = 0);

// The same node found by going straight down, for a point that lies in exactly
// one child at every level on its way (the walk then visits only that path);
// nullptr when it does not, and the walk decides. The descent starts at `from`,
// a node on that way, when given, else at the root.
TreeNode* greedy_path(CopcWriter& w, const Vector& p, int32_t min_level = 0,
                      TreeNode* from = nullptr);

// The candidates of a sampled walk for the point, in walk order, into
// `w.candidates`: the nodes down to `max_level` that contain the point and are
// not flushed, creating children on the way. The walk visits every child that
// holds the point (several on a shared face), the highest first.
void walk_candidates(CopcWriter& w, const Vector& p, int32_t max_level);

// The same for a point strictly inside one node per level, found by descending
// its path directly; gives the path's node at `max_level`, or nullptr
// (candidates unspecified) when the point lies on a face shared by two nodes or
// out of reach, which the walk then decides.
TreeNode* path_candidates(CopcWriter& w, const Vector& p, int32_t max_level);

// The x, y and z indices at `max_level` of the node holding the point strictly
// inside, when path_candidates can take that path; false when the walk must
// decide. Reads only the tree's geometry, fixed at its creation, so another
// thread may ask while the caller's thread grows the tree.
bool deepest_path_node(const Octree& tree, const Vector& p, int32_t max_level, uint32_t index[3]);
// path_candidates for indices from deepest_path_node.
TreeNode& candidates_on_path(CopcWriter& w, const uint32_t index[3], int32_t max_level);

// The cell keys of one point, level by level, as `cell_key` gives them; the
// levels below the root share one division per axis.
class PointCells {
 public:
  PointCells(const CopcInfo& info, double x, double y, double z);
  uint64_t key(int32_t level) const;

 private:
  const CopcInfo& info_;
  double x_, y_, z_;
  double q_[3];  // 221 * rel / side on each axis: the level-1 cell position
  bool scalable_;
};

// What placement needs of a point besides the point itself, worked out ahead.
struct PreparedPoint {
  const uint8_t* record = nullptr;  // the packed record; nullptr when `error` says why not
  const CopcError* error = nullptr;
  // Cell keys of levels 0 .. cell_levels - 1, each followed by its hash in
  // the cell set.
  const uint64_t* cells = nullptr;
  int32_t cell_levels = 0;
  // deepest_path_node's answer for the sampled depth, when worked out.
  const uint32_t* path = nullptr;  // nullptr: not worked out, or no path
};

// add_point_greedy and add_point_stochastic for a prepared point.
Result<void> place_greedy(CopcWriter& w, const las::Point& p, const PreparedPoint& prepared);
Result<void> place_sampled(CopcWriter& w, const las::Point& p, uint64_t depth,
                           const PreparedPoint& prepared);

// Enters the node in `flushed_nodes` and marks it.
void mark_flushed(CopcWriter& w, TreeNode& node);

// The node's whole buffer, spilled records read back first; Io on failure.
Result<RecordBuffer> whole_records(CopcWriter& w, NodeBuffer&& buffer);

// Moves the greedy buffers to the spill file when enough greedy bytes came
// in since the last move (with a buffer limit only).
Result<void> spill_greedy_buffers(CopcWriter& w);

// Queues the records of a greedy node that reached max_node_size as one chunk.
// The worker threads take the queue as their next batch as soon as they are
// idle, so the caller goes on placing points; with many chunks queued the
// caller waits for the running batch first.
Result<void> queue_chunk(CopcWriter& w, const VoxelKey& key, RecordBuffer records);

// Compresses and writes the queued chunks, then the buffers of `nodes` (taken
// from `node_buffers`), as chunks in that order, reading spilled records back
// a batch at a time; the last batch is left to the background when
// `background` is set. No batch may be running.
Result<void> write_node_chunks(CopcWriter& w, std::vector<std::pair<VoxelKey, NodeBuffer>> nodes,
                               bool background);

// Waits for the chunks being written in the background and appends their
// entries; Io when one of them failed.
Result<void> settle_chunks(CopcWriter& w);

// When the sampled buffers exceed the limit, writes the deepest and longest
// buffers until at most half the limit is held; their nodes take no more points.
Result<void> flush_over_limit(CopcWriter& w);

}  // namespace copc::detail
