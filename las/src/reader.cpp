/*
 * Opens a point cloud source and reads its uncompressed records. Reader::open reads the header
 * part once and hands the source to the LAZ reader when the format is compressed, otherwise to
 * LasReader. LasReader reads one fixed-length record per call into its own buffer. Its ReadCount
 * caps reads at the records that actually fit in the file, reports any shortfall once, then ends.
 */
#include "las/reader.hpp"

#include <vector>

#include "reader_impl.hpp"

namespace las {
namespace {

// The records that fit between the start of the point data and the end of the file.
PointDataExtent plain_extent(const HeaderPart& part, uint64_t announced, size_t record_len) {
  // Example: file_size 10000, point data at 1000 and 34-byte records give 264 whole records. If
  // the header announces 300, only 264 are readable and the shortfall message is kept.
  const uint64_t fits = (part.file_size - part.point_data_start) / record_len;
  if (fits >= announced) return {announced, ""};
  return {fits, "the file ends inside its point data"};
}

class LasReader final : public Reader {
 public:
  // count_ uses record_.size(), which is valid because record_ is declared, and so built, before
  // count_.
  LasReader(std::unique_ptr<Source> source, HeaderPart part)
      : source_(std::move(source)),
        header_(std::move(part.header)),
        record_(header_.point_format.len()),
        count_(header_.number_of_points,
               plain_extent(part, header_.number_of_points, record_.size())) {}

  const Header& header() const override { return header_; }
  const LazVlr* laz_vlr() const override { return nullptr; }
  const PointDataExtent& point_data_extent() const override { return count_.extent(); }
  const ReadLoss& read_loss() const override { return count_.loss(); }

  Result<bool> read_record(uint8_t* record) override {
    // Past the readable records, end() gives the shortfall error once if there is one, then false
    // on every later call.
    if (!count_.more()) return count_.end();
    // The record is taken before reading, so a failed read still uses it up and the next call
    // moves on to the following record.
    count_.take();
    if (auto r = source_->read_exact(record, record_.size()); !r) {
      return unexpected(count_.lose(r.error()));
    }
    return true;
  }

  Result<bool> read_point(Point& p) override {
    // Errors and the end pass through unchanged; only a record actually read is decoded into p.
    auto got = read_record(record_.data());
    if (!got || !*got) return got;
    decode_point(record_.data(), header_.point_format, header_.transforms, p);
    return true;
  }

 private:
  std::unique_ptr<Source> source_;
  Header header_;
  std::vector<uint8_t> record_;
  ReadCount count_;
};

}  // namespace

std::unique_ptr<Reader> make_las_reader(std::unique_ptr<Source> source, HeaderPart part) {
  return std::make_unique<LasReader>(std::move(source), std::move(part));
}

// The header part is read once; its compressed flag picks the LAZ or the plain reader, and the
// source moves to that reader.
Result<std::unique_ptr<Reader>> Reader::open(std::unique_ptr<Source> source) {
  auto part = read_header_part(*source);
  if (!part) return unexpected(part.error());
  if (part->header.point_format.is_compressed) {
    return make_laz_reader(std::move(source), std::move(*part));
  }
  return make_las_reader(std::move(source), std::move(*part));
}

}  // namespace las
