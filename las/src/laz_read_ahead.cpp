#include "laz_read_ahead.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace las {
namespace {

// A chunk's bytes, presented at their place in the file so that the codecs'
// checks against the file's size give what they give on the file itself. A
// read past the chunk's end marks the source: the file would have given the
// next chunk's bytes there, so the chunk goes back to the reader.
class ChunkBytesSource final : public Source {
 public:
  ChunkBytesSource(const std::vector<uint8_t>& bytes, uint64_t file_offset, uint64_t file_size)
      : bytes_(bytes), file_offset_(file_offset), file_size_(file_size) {}

  Result<size_t> read(uint8_t* dst, size_t n) override {
    if (n == 0) return size_t{0};
    if (pos_ >= bytes_.size()) {
      overran_ = true;
      return size_t{0};
    }
    const size_t take = std::min(n, bytes_.size() - pos_);
    std::memcpy(dst, bytes_.data() + pos_, take);
    pos_ += take;
    return take;
  }
  Result<void> seek(uint64_t pos) override {
    if (pos < file_offset_ || pos - file_offset_ > bytes_.size()) {
      overran_ = true;
      pos_ = bytes_.size();
    } else {
      pos_ = static_cast<size_t>(pos - file_offset_);
    }
    return {};
  }
  Result<uint64_t> position() override { return file_offset_ + pos_; }
  Result<uint64_t> size() override { return file_size_; }
  bool overran() const { return overran_; }

 private:
  const std::vector<uint8_t>& bytes_;
  uint64_t file_offset_;
  uint64_t file_size_;
  size_t pos_ = 0;
  bool overran_ = false;
};

}  // namespace

std::unique_ptr<ChunkReadAhead> ChunkReadAhead::start(const std::vector<LazItem>& items,
                                                      size_t record_len, uint64_t file_size,
                                                      unsigned workers) {
  if (workers == 0) return nullptr;
  // One slot being read from, one per worker being decoded.
  std::unique_ptr<ChunkReadAhead> ahead(new ChunkReadAhead(record_len, file_size, workers + 1));
  for (unsigned i = 0; i < workers; ++i) {
    auto d = ChunkDecompressor::create(items);
    if (!d) return nullptr;
    ahead->decompressors_.push_back(std::move(*d));
  }
  try {
    for (auto& d : ahead->decompressors_) {
      ahead->threads_.emplace_back([a = ahead.get(), dec = d.get()] { a->work(*dec); });
    }
  } catch (const std::system_error&) {
    return nullptr;  // the destructor joins the threads already started
  }
  return ahead;
}

ChunkReadAhead::ChunkReadAhead(size_t record_len, uint64_t file_size, size_t slots)
    : record_len_(record_len), file_size_(file_size), slots_(slots) {}

ChunkReadAhead::~ChunkReadAhead() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (auto& t : threads_) t.join();
}

AheadChunk* ChunkReadAhead::free_slot() {
  if (submitted_ - popped_ == slots_.size()) return nullptr;
  return &slots_[submitted_ % slots_.size()].chunk;
}

void ChunkReadAhead::submit(bool serial) {
  {
    std::lock_guard guard(lock_);
    Slot& s = slots_[submitted_ % slots_.size()];
    s.chunk.serial = serial;
    s.chunk.decoded = 0;
    s.chunk.error.reset();
    s.state = serial ? State::Done : State::Queued;
    ++submitted_;
  }
  if (!serial) work_ready_.notify_one();
}

AheadChunk& ChunkReadAhead::front() {
  Slot& s = slots_[popped_ % slots_.size()];
  std::unique_lock guard(lock_);
  chunk_done_.wait(guard, [&] { return s.state == State::Done; });
  return s.chunk;
}

void ChunkReadAhead::pop() {
  std::lock_guard guard(lock_);
  slots_[popped_ % slots_.size()].state = State::Free;
  ++popped_;
}

void ChunkReadAhead::work(ChunkDecompressor& decompressor) {
  std::unique_lock guard(lock_);
  for (;;) {
    work_ready_.wait(guard, [&] { return stopping_ || taken_ < submitted_; });
    if (stopping_) return;
    Slot& s = slots_[taken_ % slots_.size()];
    ++taken_;
    if (s.state != State::Queued) continue;  // handed back undecoded
    s.state = State::Decoding;
    guard.unlock();
    try {
      decode(decompressor, s.chunk);
    } catch (...) {
      // Out of memory, say: the reader decodes the chunk on its own thread,
      // where such a failure reaches its caller.
      s.chunk.serial = true;
    }
    guard.lock();
    s.state = State::Done;
    // The reader waits for one particular chunk; wake it whichever finished.
    chunk_done_.notify_all();
  }
}

void ChunkReadAhead::decode(ChunkDecompressor& decompressor, AheadChunk& c) const {
  ChunkBytesSource source(c.bytes, c.file_offset, file_size_);
  c.records.resize(c.points * record_len_);
  auto started = decompressor.start_chunk(source);
  if (!started) {
    c.serial = source.overran();
    c.error = std::move(started.error());
    return;
  }
  for (uint64_t i = 0; i < c.points; ++i) {
    auto r = decompressor.decompress(c.records.data() + i * record_len_);
    if (!r) {
      c.serial = source.overran();
      c.error = std::move(r.error());
      return;
    }
    c.decoded = i + 1;
  }
}

}  // namespace las
