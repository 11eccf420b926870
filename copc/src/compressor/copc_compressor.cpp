#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "compressor/worker_pool.hpp"
#include "copc/compressor.hpp"

namespace copc {
namespace detail {

// The pool and one record compressor per pool thread (compressors keep state
// within a chunk, so no two threads share one).
class ChunkWorkers {
 public:
  static las::Result<std::unique_ptr<ChunkWorkers>> create(const std::vector<las::LazItem>& items) {
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 8);
    auto workers = std::unique_ptr<ChunkWorkers>(new ChunkWorkers(threads));
    for (size_t i = 0; i < threads; ++i) {
      auto c = las::ChunkCompressor::create(items);
      if (!c) return unexpected(c.error());
      workers->compressors.push_back(std::move(*c));
    }
    return workers;
  }

  WorkerPool pool;
  std::vector<std::unique_ptr<las::ChunkCompressor>> compressors;

 private:
  explicit ChunkWorkers(size_t threads) : pool(threads) {}
};

}  // namespace detail

CopcCompressor::CopcCompressor() = default;
CopcCompressor::~CopcCompressor() = default;
CopcCompressor::CopcCompressor(CopcCompressor&&) noexcept = default;
CopcCompressor& CopcCompressor::operator=(CopcCompressor&&) noexcept = default;

Result<CopcCompressor> create_compressor(std::unique_ptr<las::OutputFile> file,
                                         const las::LazVlr& laz_vlr) {
  auto record_compressor = las::ChunkCompressor::create(laz_vlr.items);
  if (!record_compressor) return unexpected(CopcError::laz(record_compressor.error().message));
  auto p = file->position();
  if (!p) return unexpected(CopcError::io(p.error().message));
  const uint8_t placeholder[8] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  if (auto w = file->write_all(placeholder, sizeof placeholder); !w) {
    return unexpected(CopcError::io(w.error().message));
  }
  CopcCompressor c;
  c.record_compressor = std::move(*record_compressor);
  c.laz_vlr = laz_vlr;
  c.table_offset_position = *p;
  c.chunk_start = *p + 8;
  c.file = std::move(file);
  return c;
}

namespace {

// Writes one compressed chunk at the end of the point data and adds its row.
las::Result<ChunkInfo> write_chunk(CopcCompressor& c, const std::vector<uint8_t>& bytes,
                                   uint64_t points) {
  c.chunk_points = points;
  if (points > 0) {
    if (auto w = c.file->write_all(bytes); !w) return unexpected(w.error());
  }
  auto p = c.file->position();
  if (!p) return unexpected(p.error());
  c.chunk_bytes = *p - c.chunk_start;
  c.chunk_table.push_back(las::ChunkTableEntry{c.chunk_points, c.chunk_bytes});
  ChunkInfo info{c.chunk_points, c.chunk_bytes, c.chunk_start};
  c.chunk_start = *p;
  c.chunk_points = 0;
  c.chunk_bytes = 0;
  return info;
}

las::Result<uint64_t> compress_into(las::ChunkCompressor& compressor,
                                    const std::vector<uint8_t>& buffer, std::vector<uint8_t>& out) {
  const size_t len = compressor.record_len();
  const uint64_t count = len == 0 ? 0 : buffer.size() / len;
  if (count > 0) {
    if (auto r = compressor.compress_chunk(buffer.data(), count, out); !r) {
      return unexpected(r.error());
    }
  }
  return count;
}

}  // namespace

las::Result<ChunkInfo> compress_chunk(CopcCompressor& c, std::vector<uint8_t> buffer) {
  std::vector<uint8_t> out;
  auto count = compress_into(*c.record_compressor, buffer, out);
  if (!count) return unexpected(count.error());
  return write_chunk(c, out, *count);
}

las::Result<void> compress_chunks(CopcCompressor& c, std::vector<std::vector<uint8_t>> buffers,
                                  const std::function<void(size_t, const ChunkInfo&)>& on_chunk) {
  if (buffers.size() > 1 && !c.workers) {
    auto workers = detail::ChunkWorkers::create(c.laz_vlr.items);
    if (!workers) return unexpected(workers.error());
    c.workers = std::move(*workers);
  }
  if (buffers.size() <= 1) {
    for (size_t i = 0; i < buffers.size(); ++i) {
      auto info = compress_chunk(c, std::move(buffers[i]));
      if (!info) return unexpected(info.error());
      on_chunk(i, *info);
    }
    return {};
  }

  struct Slot {
    std::vector<uint8_t> bytes;
    uint64_t points = 0;
    bool ready = false;
    bool failed = false;
    las::Error error;
  };
  std::vector<Slot> slots(buffers.size());
  std::mutex mutex;
  std::condition_variable changed;
  size_t written = 0;
  bool abort = false;
  // Compressed chunks waiting to be written are bounded by this window.
  const size_t window = 2 * c.workers->pool.size();

  auto task = [&](size_t worker, size_t i) {
    {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return abort || i < written + window; });
      if (abort) return;
    }
    std::vector<uint8_t> out;
    auto count = compress_into(*c.workers->compressors[worker], buffers[i], out);
    std::vector<uint8_t>().swap(buffers[i]);
    std::lock_guard lock(mutex);
    Slot& s = slots[i];
    if (count) {
      s.bytes = std::move(out);
      s.points = *count;
    } else {
      s.failed = true;
      s.error = count.error();
    }
    s.ready = true;
    changed.notify_all();
  };

  c.workers->pool.start(buffers.size(), task);
  las::Result<void> result;
  for (size_t i = 0; i < slots.size(); ++i) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return slots[i].ready; });
    Slot& s = slots[i];
    if (s.failed) {
      result = unexpected(s.error);
      abort = true;
      changed.notify_all();
      break;
    }
    std::vector<uint8_t> bytes = std::move(s.bytes);
    lock.unlock();
    auto info = write_chunk(c, bytes, s.points);
    lock.lock();
    if (!info) {
      result = unexpected(info.error());
      abort = true;
      changed.notify_all();
      break;
    }
    written = i + 1;
    changed.notify_all();
    lock.unlock();
    bytes = {};
    on_chunk(i, *info);
  }
  c.workers->pool.wait();
  return result;
}

}  // namespace copc
