// Keeps the sampled placement's buffered bytes under the writer's limit.

#include <algorithm>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "writer/placement_steps.hpp"

namespace copc::detail {
namespace {

// Batches smaller than this leave the freed heap as it is.
constexpr uint64_t kTrimAfterBytes = uint64_t{8} << 20;

struct FlushRecord {
  VoxelKey key;
  size_t length = 0;
};

}  // namespace

Result<void> flush_over_limit(CopcWriter& w) {
  if (w.buffer_limit == 0 || w.buffered_bytes <= w.buffer_limit || w.node_buffers.empty()) {
    return {};
  }
  if (auto r = settle_chunks(w); !r) return r;
  std::vector<FlushRecord> records;
  records.reserve(w.node_buffers.size());
  w.node_buffers.for_each([&](const VoxelKey& key, const NodeBuffer& buffer) {
    records.push_back(FlushRecord{key, buffer.length()});
  });
  std::sort(records.begin(), records.end(), [](const FlushRecord& a, const FlushRecord& b) {
    if (a.key.level != b.key.level) return a.key.level > b.key.level;
    return a.length > b.length;
  });

  // Take buffers in that order until the rest fits in half the limit; the
  // chosen ones are then compressed together.
  const uint64_t target = w.buffer_limit / 2;
  uint64_t remaining = w.buffered_bytes;
  std::vector<std::pair<VoxelKey, NodeBuffer>> chosen;
  for (const FlushRecord& r : records) {
    if (remaining <= target) break;
    NodeBuffer buffer;
    w.node_buffers.take(r.key, buffer);
    if (buffer.length() == 0) continue;
    remaining -= buffer.counted;
    chosen.emplace_back(r.key, std::move(buffer));
  }

  // The chosen nodes are closed now; their chunks are compressed and written
  // in the background while placement goes on.
  for (const auto& [key, buffer] : chosen) {
    w.buffered_bytes -= buffer.counted;
    mark_flushed(w, *buffer.node);
    std::vector<uint64_t> cells;
    if (w.node_cells.take(key, cells)) {
      for (uint64_t cell : cells) w.occupied_cells.erase(cell);
    }
  }
  return write_node_chunks(w, std::move(chosen), true);
}

Result<void> settle_chunks(CopcWriter& w) {
  WrittenChunks written = finish_chunks(w.compressor);
  for (size_t i = 0; i < written.infos.size(); ++i) {
    w.entries.push_back(entry_for(w.pending_keys[i], written.infos[i]));
  }
  w.pending_keys.clear();
#if defined(__GLIBC__)
  // The batch's buffers were freed on the worker threads, in the middle of the
  // heap, where the allocator keeps them; hand those pages back so that the
  // resident size follows the buffer limit instead of its past peaks. A batch
  // of a few full greedy nodes leaves too little to be worth the heap walk.
  if (w.pending_bytes >= kTrimAfterBytes) malloc_trim(0);
#endif
  w.pending_bytes = 0;
  if (written.error) return unexpected(CopcError::io(written.error->message));
  return {};
}

}  // namespace copc::detail
