#pragma once
// Steps shared by the placement paths and closing.

#include "copc/writer.hpp"

namespace copc::detail {

// The hierarchy entry of a written chunk.
Entry entry_for(const VoxelKey& key, const ChunkInfo& info);

// Creates the eight children of `node`, with cubes derived from the root's.
void create_children(const OctreeNode& root, OctreeNode& node);

// Waits for the chunks being written in the background and appends their
// entries; Io when one of them failed.
Result<void> settle_chunks(CopcWriter& w);

// When the sampled buffers exceed the limit, writes the deepest and longest
// buffers until at most half the limit is held; their nodes take no more points.
Result<void> flush_over_limit(CopcWriter& w);

}  // namespace copc::detail
