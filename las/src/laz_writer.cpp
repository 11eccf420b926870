// Standard LAZ files: fixed chunks of 50,000 points, the chunk table behind
// the last chunk and its offset in the first 8 bytes of the point data.

#include <vector>

#include "byte_io.hpp"
#include "las/laz.hpp"
#include "writer_impl.hpp"

namespace las {
namespace {

// Points per chunk. write_point flushes on reaching this count, and the same count goes into the
// LAZ record.
constexpr uint32_t kChunkPoints = 50000;

class LazWriter final : public Writer {
 public:
  LazWriter(std::unique_ptr<OutputFile> file, Header header,
            std::unique_ptr<ChunkCompressor> compressor, uint64_t data_start)
      : file_(std::move(file)),
        header_(std::move(header)),
        compressor_(std::move(compressor)),
        data_start_(data_start),
        record_(header_.point_format.len()) {
    // Reserves room for one full chunk of raw records, so buffering does not reallocate within a
    // chunk.
    pending_.reserve(static_cast<size_t>(kChunkPoints) * record_.size());
  }

  // Finishes the file on destruction but drops any error, so a caller who needs the result must
  // call close itself.
  ~LazWriter() override { (void)close(); }

  Result<void> write_point(const Point& p) override {
    if (closed_) return unexpected(las_error("the writer is closed"));
    if (auto r = append_point(p, header_, record_, pending_); !r) return r;
    // The chunk is flushed right after its last point, so pending_ never holds more than one
    // chunk.
    if (++pending_points_ == kChunkPoints) return flush_chunk();
    return {};
  }

  Result<void> close() override {
    if (closed_) return {};
    // Set before any step runs, so a close that fails midway is not retried by a later close or by
    // the destructor.
    closed_ = true;
    if (auto r = flush_chunk(); !r) return r;
    // The table starts where the last chunk ended, and this absolute position is what the
    // placeholder gets patched with.
    auto table = file_->position();
    if (!table) return unexpected(table.error());
    if (auto r = file_->write_all(encode_chunk_table(entries_, false)); !r) return r;
    auto first_evlr = write_evlrs(*file_, header_);
    if (!first_evlr) return unexpected(first_evlr.error());
    uint8_t offset[8];
    bytes::store<int64_t>(offset, static_cast<int64_t>(*table));
    // Patches the placeholder only after the table and EVLRs are written, then rewrites the header
    // with the EVLRs' start.
    if (auto r = file_->seek(data_start_); !r) return r;
    if (auto r = file_->write_all(offset, 8); !r) return r;
    return write_header_block(*file_, header_, *first_evlr);
  }

 private:
  Result<void> flush_chunk() {
    // An empty buffer writes no chunk and adds no table entry.
    if (pending_points_ == 0) return {};
    chunk_.clear();
    if (auto r = compressor_->compress_chunk(pending_.data(), pending_points_, chunk_); !r)
      return r;
    if (auto r = file_->write_all(chunk_); !r) return r;
    // Each entry keeps the chunk's point count and its compressed byte count, in the order the
    // chunks were written.
    entries_.push_back({pending_points_, chunk_.size()});
    pending_.clear();
    pending_points_ = 0;
    return {};
  }

  std::unique_ptr<OutputFile> file_;
  Header header_;
  std::unique_ptr<ChunkCompressor> compressor_;
  uint64_t data_start_;
  std::vector<uint8_t> record_;
  std::vector<uint8_t> pending_;
  uint32_t pending_points_ = 0;
  std::vector<uint8_t> chunk_;
  std::vector<ChunkTableEntry> entries_;
  bool closed_ = false;
};

}  // namespace

Result<std::unique_ptr<Writer>> make_laz_writer(std::unique_ptr<OutputFile> file, Header header) {
  auto vlr = LazVlr::for_standard(header.point_format, kChunkPoints);
  if (!vlr) return unexpected(vlr.error());
  auto compressor = ChunkCompressor::create(vlr->items);
  if (!compressor) return unexpected(compressor.error());
  // Drops any LAZ record the header brings, so the file holds only the record built here.
  std::erase_if(header.vlrs, [](const Vlr& v) {
    return v.user_id == kLazUserId && v.record_id == kLazRecordId;
  });
  header.vlrs.push_back(vlr->to_vlr());
  header.point_format.is_compressed = true;
  // The header is written with no EVLR start yet, and close rewrites it later.
  if (auto r = write_header_block(*file, header, 0); !r) return unexpected(r.error());
  auto data_start = file->position();
  if (!data_start) return unexpected(data_start.error());
  // Placeholder for the chunk table offset, set when the file is closed.
  uint8_t offset[8];
  // The value -1 stays in the file if close never patches it.
  bytes::store<int64_t>(offset, -1);
  if (auto r = file->write_all(offset, 8); !r) return unexpected(r.error());
  return std::unique_ptr<Writer>(
      new LazWriter(std::move(file), std::move(header), std::move(*compressor), *data_start));
}

}  // namespace las
