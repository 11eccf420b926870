// Writing node buffers as chunks, and moving greedy buffers to the spill file
// and back.

#include <optional>
#include <utility>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "writer/placement_steps.hpp"

namespace copc::detail {
namespace {

// Records read back from the spill file are written this many bytes at a time.
constexpr uint64_t kReadBackBatch = uint64_t{32} << 20;

// Queued full greedy nodes wait for the running batch no longer than this many
// record bytes (about seventy chunks).
constexpr uint64_t kMaxQueuedBytes = uint64_t{16} << 20;

CopcError io(const las::Error& e) {
  return CopcError::io(e.message);
}

}  // namespace

Result<RecordBuffer> whole_records(CopcWriter& w, NodeBuffer&& buffer) {
  if (buffer.spilled_bytes == 0) return std::move(buffer.bytes);
  RecordBuffer all;
  all.reserve(buffer.length());
  if (auto r = w.spill.read(buffer.spilled, buffer.spilled_bytes, all); !r) {
    return unexpected(io(r.error()));
  }
  all.append(buffer.bytes.data(), buffer.bytes.size());
  buffer.bytes.release();
  return all;
}

Result<void> spill_greedy_buffers(CopcWriter& w) {
  if (w.buffer_limit == 0 || w.greedy_since_spill <= w.buffer_limit / 4) return {};
  w.greedy_since_spill = 0;
  std::optional<las::Error> failed;
  w.node_buffers.for_each([&](const VoxelKey&, NodeBuffer& b) {
    // Buffers holding sampled records stay: the limit writes those.
    if (failed || b.counted != 0 || b.bytes.empty()) return;
    auto s = w.spill.append(b.bytes, b.spilled);
    if (!s) {
      failed = s.error();
      return;
    }
    b.spilled = *s;
    b.spilled_bytes += s->length;
    b.bytes.release();
  });
  if (failed) return unexpected(io(*failed));
  if (auto r = w.spill.finish(); !r) return unexpected(io(r.error()));
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
  return {};
}

namespace {

void enqueue(CopcWriter& w, const VoxelKey& key, RecordBuffer records) {
  w.queued_keys.push_back(key);
  w.queued_bytes += records.size();
  w.queued_chunks.push_back(std::move(records));
}

// Empties the queue into its keys and record buffers.
std::pair<std::vector<VoxelKey>, std::vector<RecordBuffer>> take_queue(CopcWriter& w) {
  auto taken = std::make_pair(std::move(w.queued_keys), std::move(w.queued_chunks));
  w.queued_keys.clear();
  w.queued_chunks.clear();
  w.queued_bytes = 0;
  return taken;
}

// Starts the queued chunks as the background batch.
Result<void> start_queued(CopcWriter& w) {
  w.pending_bytes = w.queued_bytes;
  auto [keys, chunks] = take_queue(w);
  w.pending_keys = std::move(keys);
  if (auto r = start_chunks(w.compressor, std::move(chunks)); !r) {
    w.pending_keys.clear();
    return unexpected(io(r.error()));
  }
  return {};
}

}  // namespace

Result<void> queue_chunk(CopcWriter& w, const VoxelKey& key, RecordBuffer records) {
  enqueue(w, key, std::move(records));
  if (w.queued_bytes < kMaxQueuedBytes && chunks_running(w.compressor)) return {};
  if (auto r = settle_chunks(w); !r) return r;
  return start_queued(w);
}

Result<void> write_node_chunks(CopcWriter& w, std::vector<std::pair<VoxelKey, NodeBuffer>> nodes,
                               bool background) {
  uint64_t read_back = 0;
  auto write_batch = [&]() -> Result<void> {
    // No structured binding: clang 14 refuses to capture one in the callback below.
    auto queue = take_queue(w);
    const std::vector<VoxelKey>& keys = queue.first;
    auto written = compress_chunks(
        w.compressor, std::move(queue.second),
        [&](size_t i, const ChunkInfo& info) { w.entries.push_back(entry_for(keys[i], info)); });
    read_back = 0;
    if (!written) return unexpected(io(written.error()));
    return {};
  };
  for (auto& [key, buffer] : nodes) {
    if (buffer.spilled_bytes != 0) read_back += buffer.length();
    auto whole = whole_records(w, std::move(buffer));
    if (!whole) return unexpected(whole.error());
    enqueue(w, key, std::move(*whole));
    if (read_back >= kReadBackBatch) {
      if (auto r = write_batch(); !r) return r;
    }
  }
  if (w.queued_chunks.empty()) return {};
  if (!background) return write_batch();
  return start_queued(w);
}

}  // namespace copc::detail
