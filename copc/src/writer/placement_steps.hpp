#pragma once
// Steps shared by the placement paths and closing.

#include "copc/writer.hpp"

namespace copc::detail {

// The hierarchy entry of a written chunk.
Entry entry_for(const VoxelKey& key, const ChunkInfo& info);

// Creates the eight children of `node`, with cubes derived from the root's.
void create_children(const OctreeNode& root, OctreeNode& node);

// The candidates of a sampled walk for the point, in walk order, into
// `w.candidates`: the nodes down to `max_level` that contain the point and are
// not flushed, creating children on the way. The walk visits every child that
// holds the point (several on a shared face), the highest first.
void walk_candidates(CopcWriter& w, const Vector& p, int32_t max_level);

// The same for a point strictly inside one node per level, found by descending
// its path directly; false (candidates unspecified) when the point lies on a
// face shared by two nodes or out of reach, which the walk then decides.
bool path_candidates(CopcWriter& w, const Vector& p, int32_t max_level);

// Waits for the chunks being written in the background and appends their
// entries; Io when one of them failed.
Result<void> settle_chunks(CopcWriter& w);

// When the sampled buffers exceed the limit, writes the deepest and longest
// buffers until at most half the limit is held; their nodes take no more points.
Result<void> flush_over_limit(CopcWriter& w);

}  // namespace copc::detail
