#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "compressor/worker_pool.hpp"
#include "copc/compressor.hpp"

namespace copc {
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

las::Result<uint64_t> compress_into(las::ChunkCompressor& compressor, const RecordBuffer& buffer,
                                    std::vector<uint8_t>& out) {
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

namespace detail {

// The pool, one record compressor per pool thread (compressors keep state
// within a chunk, so no two threads share one) and the batch being written.
//
// A batch's buffers are compressed in increasing order by the pool threads;
// whichever thread finishes the next chunk to be written writes it, and the
// chunks after it that are ready, while holding the `writing` mark, so chunks
// reach the file one after another in the batch's order. At most `window`
// compressed chunks wait to be written.
class ChunkWorkers {
 public:
  static las::Result<std::unique_ptr<ChunkWorkers>> create(const std::vector<las::LazItem>& items) {
    // One core stays free for the placement on the caller's thread.
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency() - 1, 2, 8);
    auto workers = std::unique_ptr<ChunkWorkers>(new ChunkWorkers(threads));
    for (size_t i = 0; i < threads; ++i) {
      auto c = las::ChunkCompressor::create(items);
      if (!c) return unexpected(c.error());
      workers->compressors.push_back(std::move(*c));
    }
    return workers;
  }

  ~ChunkWorkers() {
    {
      std::lock_guard lock(mutex_);
      abort_ = true;
    }
    changed_.notify_all();
    pool_.wait();
  }

  bool busy() const { return running_; }

  // True once every chunk of the running batch is written (or it failed), so
  // that finish() no longer waits for compression.
  bool written() {
    std::lock_guard lock(mutex_);
    return error_.has_value() || next_write_ >= slots_.size();
  }

  void start(CopcCompressor& c, std::vector<RecordBuffer> buffers) {
    buffers_ = std::move(buffers);
    slots_.assign(buffers_.size(), Slot{});
    infos_.clear();
    next_write_ = 0;
    writing_ = false;
    running_ = true;
    pool_.start(buffers_.size(), [this, &c](size_t worker, size_t i) { run(c, worker, i); });
  }

  // Waits for the running batch: the chunks it wrote, in order, and its failure.
  WrittenChunks finish() {
    pool_.wait();
    running_ = false;
    buffers_.clear();
    slots_.clear();
    return WrittenChunks{std::move(infos_), error_};
  }

  const std::optional<las::Error>& error() const { return error_; }
  void fail(las::Error e) {
    if (!error_) error_ = std::move(e);
  }

 private:
  struct Slot {
    std::vector<uint8_t> bytes;
    uint64_t points = 0;
    bool ready = false;
  };

  explicit ChunkWorkers(size_t threads) : pool_(threads), window_(2 * threads) {}

  void run(CopcCompressor& c, size_t worker, size_t i) {
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return abort_ || error_ || i < next_write_ + window_; });
      if (abort_ || error_) return;
    }
    std::vector<uint8_t> out;
    auto count = compress_into(*compressors[worker], buffers_[i], out);
    buffers_[i].release();

    std::unique_lock lock(mutex_);
    if (!count) {
      fail(count.error());
      changed_.notify_all();
      return;
    }
    slots_[i].bytes = std::move(out);
    slots_[i].points = *count;
    slots_[i].ready = true;
    if (writing_) return;  // the thread writing now takes this chunk in turn
    writing_ = true;
    while (!abort_ && !error_ && next_write_ < slots_.size() && slots_[next_write_].ready) {
      Slot& s = slots_[next_write_];
      std::vector<uint8_t> bytes = std::move(s.bytes);
      const uint64_t points = s.points;
      lock.unlock();
      auto info = write_chunk(c, bytes, points);
      bytes = {};
      lock.lock();
      if (!info) {
        fail(info.error());
        break;
      }
      infos_.push_back(*info);
      ++next_write_;
      changed_.notify_all();
    }
    writing_ = false;
    changed_.notify_all();
  }

 public:
  std::vector<std::unique_ptr<las::ChunkCompressor>> compressors;

 private:
  WorkerPool pool_;
  const size_t window_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<RecordBuffer> buffers_;
  std::vector<Slot> slots_;
  std::vector<ChunkInfo> infos_;
  size_t next_write_ = 0;
  bool writing_ = false;
  bool abort_ = false;
  bool running_ = false;
  std::optional<las::Error> error_;  // stays: the file has a gap from here on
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

las::Result<void> ensure_workers(CopcCompressor& c) {
  if (c.workers) return {};
  auto workers = detail::ChunkWorkers::create(c.laz_vlr.items);
  if (!workers) return unexpected(workers.error());
  c.workers = std::move(*workers);
  return {};
}

}  // namespace

bool chunks_running(CopcCompressor& c) {
  return c.workers && c.workers->busy() && !c.workers->written();
}

WrittenChunks finish_chunks(CopcCompressor& c) {
  if (!c.workers) return {};
  if (!c.workers->busy()) return WrittenChunks{{}, c.workers->error()};
  return c.workers->finish();
}

las::Result<void> start_chunks(CopcCompressor& c, std::vector<RecordBuffer> buffers) {
  if (auto r = ensure_workers(c); !r) return r;
  if (c.workers->busy())
    return unexpected(las::io_error("a batch of chunks is still being written"));
  if (c.workers->error()) return unexpected(*c.workers->error());
  c.workers->start(c, std::move(buffers));
  return {};
}

las::Result<ChunkInfo> compress_chunk(CopcCompressor& c, RecordBuffer buffer) {
  if (c.workers && c.workers->busy()) {
    return unexpected(las::io_error("a batch of chunks is still being written"));
  }
  if (c.workers && c.workers->error()) return unexpected(*c.workers->error());
  std::vector<uint8_t> out;
  auto count = compress_into(*c.record_compressor, buffer, out);
  if (!count) return unexpected(count.error());
  auto info = write_chunk(c, out, *count);
  if (!info && c.workers) c.workers->fail(info.error());
  return info;
}

las::Result<void> compress_chunks(CopcCompressor& c, std::vector<RecordBuffer> buffers,
                                  const std::function<void(size_t, const ChunkInfo&)>& on_chunk) {
  if (auto r = start_chunks(c, std::move(buffers)); !r) return r;
  WrittenChunks written = finish_chunks(c);
  for (size_t i = 0; i < written.infos.size(); ++i) on_chunk(i, written.infos[i]);
  if (written.error) return unexpected(*written.error);
  return {};
}

}  // namespace copc
