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

Result<void> write_node_chunks(CopcWriter& w, std::vector<std::pair<VoxelKey, NodeBuffer>> nodes,
                               bool background) {
  std::vector<VoxelKey> keys;
  std::vector<RecordBuffer> buffers;
  uint64_t read_back = 0;
  auto write_batch = [&]() -> Result<void> {
    auto written = compress_chunks(
        w.compressor, std::move(buffers),
        [&](size_t i, const ChunkInfo& info) { w.entries.push_back(entry_for(keys[i], info)); });
    keys.clear();
    buffers.clear();
    read_back = 0;
    if (!written) return unexpected(io(written.error()));
    return {};
  };
  for (auto& [key, buffer] : nodes) {
    if (buffer.spilled_bytes != 0) read_back += buffer.length();
    auto whole = whole_records(w, std::move(buffer));
    if (!whole) return unexpected(whole.error());
    keys.push_back(key);
    buffers.push_back(std::move(*whole));
    if (read_back >= kReadBackBatch) {
      if (auto r = write_batch(); !r) return r;
    }
  }
  if (buffers.empty()) return {};
  if (!background) return write_batch();
  w.pending_keys = std::move(keys);
  if (auto r = start_chunks(w.compressor, std::move(buffers)); !r) {
    w.pending_keys.clear();
    return unexpected(io(r.error()));
  }
  return {};
}

}  // namespace copc::detail
