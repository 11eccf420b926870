// LAZ files: the LAZ record picks the chunk decompressor, the chunk table tells
// where each chunk starts, and each chunk is entered by a seek so that a
// damaged chunk costs only its own points.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "byte_io.hpp"
#include "las/laz.hpp"
#include "reader_impl.hpp"

namespace las {
namespace {

const Vlr* find_laz_record(const Header& h) {
  for (const Vlr& v : h.vlrs) {
    if (v.user_id == kLazUserId && v.record_id == kLazRecordId) return &v;
  }
  return nullptr;
}

Error lies(const std::string& what) {
  return laz_error("the chunk table does not fit the file: " + what);
}

class LazReader final : public Reader {
 public:
  LazReader(std::unique_ptr<Source> source, HeaderPart part, LazVlr vlr,
            std::unique_ptr<ChunkDecompressor> decompressor)
      : source_(std::move(source)),
        part_(std::move(part)),
        vlr_(std::move(vlr)),
        decompressor_(std::move(decompressor)),
        record_(part_.header.point_format.len()) {}

  // Reads and checks the chunk table; chunk i then starts at starts_[i].
  Result<void> load_chunk_table() {
    const uint64_t n = part_.header.number_of_points;
    if (n == 0) return {};
    const uint64_t data = part_.point_data_start;
    const uint64_t end = part_.file_size;
    uint8_t raw[8];
    if (auto r = source_->read_exact(raw, 8); !r)
      return unexpected(laz_io_error(r.error().message));
    int64_t table_offset = bytes::load<int64_t>(raw);
    if (table_offset == -1) {
      // The writer could not seek back: the offset is the file's last 8 bytes.
      if (end < data + 16) return unexpected(lies("no room for the chunk table offset"));
      if (auto r = source_->seek(end - 8); !r) return unexpected(laz_io_error(r.error().message));
      if (auto r = source_->read_exact(raw, 8); !r) {
        return unexpected(laz_io_error(r.error().message));
      }
      table_offset = bytes::load<int64_t>(raw);
    }
    const uint64_t table = part_.start + static_cast<uint64_t>(table_offset);
    if (table_offset <= 0 || table < data + 8 || table > end || end - table < 8) {
      return unexpected(
          lies("its offset " + std::to_string(table_offset) + " lies outside the point data"));
    }
    // Every chunk holds at least one raw record, which bounds the chunk count
    // before the table is decoded (a forged count must not make it huge).
    if (auto r = source_->seek(table); !r) return unexpected(laz_io_error(r.error().message));
    if (auto r = source_->read_exact(raw, 8); !r)
      return unexpected(laz_io_error(r.error().message));
    const uint64_t listed = bytes::load<uint32_t>(raw + 4);
    if (listed > (table - data - 8) / record_.size()) {
      return unexpected(lies("it lists " + std::to_string(listed) + " chunks"));
    }
    if (auto r = source_->seek(table); !r) return unexpected(laz_io_error(r.error().message));
    auto entries = read_chunk_table(*source_, vlr_.variable_chunks(), vlr_.chunk_size);
    if (!entries) return unexpected(entries.error());

    uint64_t at = data + 8;
    uint64_t points = 0;
    for (size_t i = 0; i < entries->size(); ++i) {
      ChunkTableEntry e = (*entries)[i];
      if (!vlr_.variable_chunks())
        e.point_count = std::min<uint64_t>(e.point_count, n - std::min(n, points));
      if (e.point_count > 0 && e.byte_count < record_.size()) {
        return unexpected(lies("chunk " + std::to_string(i) + " is too short for its points"));
      }
      if (e.byte_count > table - at) {
        return unexpected(lies("chunk " + std::to_string(i) + " runs past the chunk table"));
      }
      starts_.push_back(at);
      counts_.push_back(e.point_count);
      at += e.byte_count;
      points += e.point_count;
    }
    if (points < n) {
      return unexpected(lies("its chunks hold " + std::to_string(points) + " points, the header " +
                             std::to_string(n)));
    }
    return {};
  }

  const Header& header() const override { return part_.header; }
  const LazVlr* laz_vlr() const override { return &vlr_; }

  Result<bool> read_record(uint8_t* record) override {
    if (reads_ >= part_.header.number_of_points) return false;
    ++reads_;
    while (left_in_chunk_ == 0) {
      if (next_chunk_ >= starts_.size()) return unexpected(laz_error("no chunk left for point"));
      const size_t c = next_chunk_++;
      left_in_chunk_ = counts_[c];
      chunk_failed_.reset();
      if (left_in_chunk_ == 0) continue;
      if (auto r = source_->seek(starts_[c]); !r) {
        chunk_failed_ = laz_io_error(r.error().message);
      } else if (auto s = decompressor_->start_chunk(*source_); !s) {
        chunk_failed_ = s.error();
      }
    }
    --left_in_chunk_;
    // After a failure the coder has lost its place; the chunk's remaining
    // points fail too, and the next chunk starts afresh.
    if (chunk_failed_) return unexpected(*chunk_failed_);
    if (auto r = decompressor_->decompress(record); !r) {
      chunk_failed_ = r.error();
      return unexpected(r.error());
    }
    return true;
  }

  Result<bool> read_point(Point& p) override {
    auto got = read_record(record_.data());
    if (!got || !*got) return got;
    decode_point(record_.data(), part_.header.point_format, part_.header.transforms, p);
    return true;
  }

 private:
  std::unique_ptr<Source> source_;
  HeaderPart part_;
  LazVlr vlr_;
  std::unique_ptr<ChunkDecompressor> decompressor_;
  std::vector<uint8_t> record_;
  std::vector<uint64_t> starts_;
  std::vector<uint64_t> counts_;
  uint64_t reads_ = 0;
  size_t next_chunk_ = 0;
  uint64_t left_in_chunk_ = 0;
  std::optional<Error> chunk_failed_;
};

}  // namespace

Result<std::unique_ptr<Reader>> make_laz_reader(std::unique_ptr<Source> source, HeaderPart part) {
  const Vlr* record = find_laz_record(part.header);
  if (record == nullptr) {
    return unexpected(laz_error("the point format is compressed but the file has no LAZ record"));
  }
  auto vlr = LazVlr::from_bytes(record->data.data(), record->data.size());
  if (!vlr) return unexpected(vlr.error());
  if (vlr->coder != 0) {
    return unexpected(laz_error("unsupported LAZ coder: " + std::to_string(vlr->coder)));
  }
  // Items no LAZ version defines are named before anything else is judged.
  for (const auto& item : vlr->items) {
    const bool known_type = item.type == 0 || (item.type >= 6 && item.type <= 14);
    if (!known_type || item.version < 1 || item.version > 3) {
      return unexpected(laz_error("unsupported LAZ item: type " + std::to_string(item.type) +
                                  ", size " + std::to_string(item.size) + ", version " +
                                  std::to_string(item.version)));
    }
  }
  if (vlr->compressor != 2 && vlr->compressor != 3) {
    return unexpected(laz_error("unsupported LAZ compressor: " + std::to_string(vlr->compressor) +
                                (vlr->compressor == 1 ? " (pointwise without chunks)" : "")));
  }
  if (vlr->chunk_size == 0) return unexpected(laz_error("invalid LAZ chunk size: 0"));
  size_t items_len = 0;
  for (const auto& item : vlr->items) items_len += item.size;
  const size_t record_len = part.header.point_format.len();
  if (items_len != record_len) {
    return unexpected(laz_error("the LAZ items describe records of " + std::to_string(items_len) +
                                " bytes, the header " + std::to_string(record_len)));
  }
  auto decompressor = ChunkDecompressor::create(vlr->items);
  if (!decompressor) return unexpected(decompressor.error());
  auto reader = std::make_unique<LazReader>(std::move(source), std::move(part), std::move(*vlr),
                                            std::move(*decompressor));
  if (auto r = reader->load_chunk_table(); !r) return unexpected(r.error());
  return std::unique_ptr<Reader>(std::move(reader));
}

}  // namespace las
