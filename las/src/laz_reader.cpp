// LAZ files: the LAZ record picks the chunk decompressor, the chunk table tells
// where each chunk starts and how many points the file holds, and each chunk
// is entered by a seek so that a damaged chunk costs only its own points.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "byte_io.hpp"
#include "las/laz.hpp"
#include "laz_read_ahead.hpp"
#include "reader_impl.hpp"

namespace las {
namespace {

const Vlr* find_laz_record(const Header& h) {
  for (const Vlr& v : h.vlrs) {
    if (v.user_id == kLazUserId && v.record_id == kLazRecordId) return &v;
  }
  return nullptr;
}

class LazReader final : public Reader {
 public:
  LazReader(std::unique_ptr<Source> source, HeaderPart part, LazVlr vlr,
            std::unique_ptr<ChunkDecompressor> decompressor, LazReadAhead read_ahead)
      : source_(std::move(source)),
        part_(std::move(part)),
        vlr_(std::move(vlr)),
        decompressor_(std::move(decompressor)),
        record_(part_.header.point_format.len()),
        read_ahead_(read_ahead) {}

  // Reads the chunk table and settles how many points the file holds: those
  // its chunks list, none when the table cannot be read or does not fit the file.
  void settle_extent() {
    const uint64_t n = part_.header.number_of_points;
    PointDataExtent extent;
    if (auto listed = load_chunk_table(); !listed) {
      starts_.clear();
      counts_.clear();
      byte_counts_.clear();
      points_before_.clear();
      extent = {0, "the LAZ chunk table is missing or unreadable: " + listed.error().message};
    } else if (*listed < n) {
      extent = {*listed, "the LAZ chunk table lists fewer points than the header"};
    } else {
      extent = {n, ""};
    }
    count_ = ReadCount(n, std::move(extent));
  }

  // Reads and checks the chunk table; chunk i then starts at starts_[i]. The
  // points its chunks hold, counted up to the header's count.
  Result<uint64_t> load_chunk_table() {
    const uint64_t n = part_.header.number_of_points;
    if (n == 0) return 0;
    const uint64_t data = part_.point_data_start;
    const uint64_t end = part_.file_size;
    uint8_t raw[8];
    if (auto r = source_->read_exact(raw, 8); !r)
      return unexpected(laz_io_error(r.error().message));
    int64_t table_offset = bytes::load<int64_t>(raw);
    if (table_offset == -1) {
      // The writer could not seek back: the offset is the file's last 8 bytes.
      if (end < data + 16) return unexpected(laz_error("no room for its offset"));
      if (auto r = source_->seek(end - 8); !r) return unexpected(laz_io_error(r.error().message));
      if (auto r = source_->read_exact(raw, 8); !r) {
        return unexpected(laz_io_error(r.error().message));
      }
      table_offset = bytes::load<int64_t>(raw);
    }
    const uint64_t table = part_.start + static_cast<uint64_t>(table_offset);
    if (table_offset <= 0 || table < data + 8 || table > end || end - table < 8) {
      return unexpected(
          laz_error("its offset " + std::to_string(table_offset) + " lies outside the point data"));
    }
    // Every chunk holds at least one raw record, which bounds the chunk count
    // before the table is decoded (a forged count must not make it huge).
    if (auto r = source_->seek(table); !r) return unexpected(laz_io_error(r.error().message));
    if (auto r = source_->read_exact(raw, 8); !r)
      return unexpected(laz_io_error(r.error().message));
    const uint64_t listed = bytes::load<uint32_t>(raw + 4);
    if (listed > (table - data - 8) / record_.size()) {
      return unexpected(laz_error("it lists " + std::to_string(listed) + " chunks, more than fit"));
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
        return unexpected(laz_error("chunk " + std::to_string(i) + " is too short for its points"));
      }
      if (e.byte_count > table - at) {
        return unexpected(laz_error("chunk " + std::to_string(i) + " runs past the chunk table"));
      }
      starts_.push_back(at);
      counts_.push_back(e.point_count);
      byte_counts_.push_back(e.byte_count);
      points_before_.push_back(points);
      at += e.byte_count;
      points += e.point_count;
    }
    return std::min(points, n);
  }

  const Header& header() const override { return part_.header; }
  const LazVlr* laz_vlr() const override { return &vlr_; }
  const PointDataExtent& point_data_extent() const override { return count_.extent(); }
  const ReadLoss& read_loss() const override { return count_.loss(); }

  Result<bool> read_record(uint8_t* record) override {
    const uint8_t* at = nullptr;
    auto got = next_record(at);
    if (got && *got && at != record) std::memcpy(record, at, record_.size());
    return got;
  }

  Result<bool> read_point(Point& p) override {
    const uint8_t* at = nullptr;
    auto got = next_record(at);
    if (!got || !*got) return got;
    decode_point(at, part_.header.point_format, part_.header.transforms, p);
    return true;
  }

 private:
  // The next record, decoded ahead or here into record_: true with `at` set,
  // false at the end, or this point's error.
  Result<bool> next_record(const uint8_t*& at) {
    if (!count_.more()) return count_.end();
    count_.take();
    while (left_in_chunk_ == 0) {
      // The readable points never outnumber those the chunks list.
      if (next_chunk_ >= starts_.size()) {
        return unexpected(count_.lose(laz_error("no chunk left for point"), count_.left()));
      }
      const size_t c = next_chunk_++;
      left_in_chunk_ = counts_[c];
      if (left_in_chunk_ > 0) enter_chunk(c);
    }
    --left_in_chunk_;
    if (ahead_chunk_ != nullptr) {
      const uint64_t i = ahead_index_++;
      if (i < ahead_chunk_->decoded) {
        at = ahead_chunk_->records.data() + i * record_.size();
        return true;
      }
      return lose_rest_of_chunk(*ahead_chunk_->error);
    }
    if (chunk_failed_) return lose_rest_of_chunk(*chunk_failed_);
    if (auto r = decompressor_->decompress(record_.data()); !r)
      return lose_rest_of_chunk(r.error());
    at = record_.data();
    return true;
  }

  // After a failure the coder has lost its place: this read passes over the
  // chunk's remaining points too, and the next read starts the next chunk afresh.
  Result<bool> lose_rest_of_chunk(const Error& e) {
    const uint64_t rest = std::min(left_in_chunk_, count_.left());
    left_in_chunk_ = 0;
    return unexpected(count_.lose(e, rest));
  }

  // Makes chunk c (which holds points) the current one: decoded ahead when the
  // workers run, else started here.
  void enter_chunk(size_t c) {
    ahead_chunk_ = nullptr;
    chunk_failed_.reset();
    if (ahead_ == nullptr && !ahead_tried_) start_read_ahead();
    if (ahead_ != nullptr) {
      if (holding_front_) ahead_->pop();
      holding_front_ = false;
      queue_ahead();
      AheadChunk& front = ahead_->front();
      holding_front_ = true;
      if (!front.serial) {
        ahead_chunk_ = &front;
        ahead_index_ = 0;
        return;
      }
    }
    if (auto r = source_->seek(starts_[c]); !r) {
      chunk_failed_ = laz_io_error(r.error().message);
    } else if (auto s = decompressor_->start_chunk(*source_); !s) {
      chunk_failed_ = s.error();
    }
  }

  // Workers only for files of several chunks and enough points to pay for them;
  // started at the first chunk, so a reader opened for its header starts none.
  void start_read_ahead() {
    ahead_tried_ = true;
    uint64_t chunks = 0;
    for (size_t c = 0; c < counts_.size(); ++c) chunks += planned_points(c) > 0;
    if (read_ahead_.workers == 0 || chunks < 2 ||
        count_.extent().readable < read_ahead_.min_points) {
      return;
    }
    ahead_ =
        ChunkReadAhead::start(vlr_.items, record_.size(), part_.file_size, read_ahead_.workers);
    next_submit_ = next_chunk_ - 1;
  }

  // Points of chunk c that reads will ask for (0 for chunks they never reach).
  uint64_t planned_points(size_t c) const {
    const uint64_t n = count_.extent().readable;
    return points_before_[c] >= n ? 0 : std::min(counts_[c], n - points_before_[c]);
  }

  // Reads the bytes of the next chunks into free slots and queues them; a
  // chunk too big for a slot, or whose bytes cannot be read, is passed back
  // for decoding here.
  void queue_ahead() {
    for (; next_submit_ < starts_.size(); ++next_submit_) {
      const size_t c = next_submit_;
      const uint64_t points = planned_points(c);
      if (counts_[c] == 0) continue;
      if (points == 0) break;
      AheadChunk* slot = ahead_->free_slot();
      if (slot == nullptr) return;
      const uint64_t bytes = byte_counts_[c];
      bool serial = bytes > kMaxAheadBytes || points * record_.size() > kMaxAheadBytes;
      if (!serial) {
        slot->file_offset = starts_[c];
        slot->points = points;
        slot->bytes.resize(bytes);
        serial = !source_->seek(starts_[c]) || !source_->read_exact(slot->bytes.data(), bytes);
      }
      ahead_->submit(serial);
    }
  }

  // A slot holds at most this many compressed bytes and as many decoded ones.
  static constexpr uint64_t kMaxAheadBytes = 16u << 20;

  std::unique_ptr<Source> source_;
  HeaderPart part_;
  LazVlr vlr_;
  std::unique_ptr<ChunkDecompressor> decompressor_;
  std::vector<uint8_t> record_;
  std::vector<uint64_t> starts_;
  std::vector<uint64_t> counts_;
  std::vector<uint64_t> byte_counts_;
  std::vector<uint64_t> points_before_;
  ReadCount count_;
  size_t next_chunk_ = 0;
  uint64_t left_in_chunk_ = 0;
  std::optional<Error> chunk_failed_;

  LazReadAhead read_ahead_;
  bool ahead_tried_ = false;
  std::unique_ptr<ChunkReadAhead> ahead_;  // its workers touch only what it owns
  size_t next_submit_ = 0;
  bool holding_front_ = false;
  AheadChunk* ahead_chunk_ = nullptr;
  uint64_t ahead_index_ = 0;
};

}  // namespace

// Every core but the reader's own, up to 7: a scan does little per point but
// wait for chunks, and decoding runs at about a tenth of its pace per core.
unsigned LazReadAhead::default_workers() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores < 2 ? 0 : std::min(7u, cores - 1);
}

Result<std::unique_ptr<Reader>> make_laz_reader(std::unique_ptr<Source> source, HeaderPart part,
                                                LazReadAhead read_ahead) {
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
                                            std::move(*decompressor), read_ahead);
  reader->settle_extent();
  return std::unique_ptr<Reader>(std::move(reader));
}

}  // namespace las
