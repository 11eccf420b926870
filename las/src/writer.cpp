/*
 * Writes a point cloud file. Writer::create resets the counts and bounds, opens the file and
 * writes a placeholder header block to reserve its room, except for compressed formats, which go
 * to the LAZ writer. LasWriter encodes each point with append_point into a pending buffer and
 * writes it out once the buffer reaches 1 MiB. close writes what is left, appends the EVLRs after
 * the points, then rewrites the header block at the start with the final counts, bounds and EVLR
 * start.
 */
#include "las/writer.hpp"

#include <vector>

#include "writer_impl.hpp"

namespace las {
namespace {

// 1 MiB of pending records before they are written out.
constexpr size_t kFlushBytes = 1 << 20;

class LasWriter final : public Writer {
 public:
  LasWriter(std::unique_ptr<OutputFile> file, Header header)
      : file_(std::move(file)), header_(std::move(header)), record_(header_.point_format.len()) {}

  Result<void> write_point(const Point& p) override {
    if (closed_) return unexpected(las_error("the writer is closed"));
    if (auto r = append_point(p, header_, record_, pending_); !r) return r;
    // The threshold is checked after each append, so a write never goes out with less than 1 MiB
    // pending except at close.
    if (pending_.size() >= kFlushBytes) return flush();
    return {};
  }

  Result<void> close() override {
    // close runs only once. closed_ is set before flushing, so a failed close is not retried and
    // later write_point calls are refused.
    if (closed_) return {};
    closed_ = true;
    if (auto r = flush(); !r) return r;
    auto first_evlr = write_evlrs(*file_, header_);
    if (!first_evlr) return unexpected(first_evlr.error());
    return write_header_block(*file_, header_, *first_evlr);
  }

  // The destructor discards close's result; call close yourself to see any error.
  ~LasWriter() override { (void)close(); }

 private:
  Result<void> flush() {
    auto r = file_->write_all(pending_);
    // Pending records are cleared even when the write fails, so they are not written a second
    // time.
    pending_.clear();
    return r;
  }

  std::unique_ptr<OutputFile> file_;
  Header header_;
  std::vector<uint8_t> record_;
  std::vector<uint8_t> pending_;
  bool closed_ = false;
};

}  // namespace

Result<void> write_header_block(OutputFile& file, const Header& header, uint64_t first_evlr) {
  auto raw = header.into_raw();
  if (!raw) return unexpected(raw.error());
  // With no EVLRs the header stores 0 as the first EVLR's start.
  raw->start_of_first_evlr = header.evlrs.empty() ? 0 : first_evlr;
  std::vector<uint8_t> out = raw->to_bytes();
  for (const Vlr& v : header.vlrs) {
    auto b = vlr_to_bytes(v);
    if (!b) return unexpected(b.error());
    out.insert(out.end(), b->begin(), b->end());
  }
  out.insert(out.end(), header.vlr_padding.begin(), header.vlr_padding.end());
  if (auto r = file.seek(0); !r) return r;
  if (auto r = file.write_all(out); !r) return r;
  // This leaves the file positioned at the start of point data, which is where create's first
  // flush writes its records.
  return file.seek(raw->offset_to_point_data);
}

Result<uint64_t> write_evlrs(OutputFile& file, const Header& header) {
  auto start = file.position();
  if (!start) return start;
  for (const Vlr& v : header.evlrs) {
    if (auto r = file.write_all(evlr_to_bytes(v)); !r) return unexpected(r.error());
  }
  return *start;
}

Result<void> append_point(const Point& p, Header& header, std::vector<uint8_t>& record,
                          std::vector<uint8_t>& pending) {
  if (auto r = encode_point(p, header.point_format, header.transforms, record.data()); !r) {
    return r;
  }
  // The first point replaces the origin placeholder set in create, so the bounds do not keep the
  // origin; add_point then widens them.
  if (header.number_of_points == 0) header.bounds = {{p.x, p.y, p.z}, {p.x, p.y, p.z}};
  header.add_point(p);
  pending.insert(pending.end(), record.begin(), record.end());
  return {};
}

Result<std::unique_ptr<Writer>> Writer::create(const std::string& path, Header header) {
  // Counts and bounds come from the points written.
  header.number_of_points = 0;
  // Counts are recomputed by add_point as points arrive.
  header.number_of_points_by_return = {};
  // Until the first point the bounds sit on the grid's origin, which every
  // transform can express.
  const kelvora::Vector origin{header.transforms.x.offset, header.transforms.y.offset,
                               header.transforms.z.offset};
  header.bounds = {origin, origin};
  auto file = OutputFile::create(path);
  if (!file) return unexpected(file.error());
  if (header.point_format.is_compressed)
    return make_laz_writer(std::move(*file), std::move(header));
  // The header block is written now to reserve its room and to check it.
  if (auto r = write_header_block(**file, header, 0); !r) return unexpected(r.error());
  return std::unique_ptr<Writer>(new LasWriter(std::move(*file), std::move(header)));
}

}  // namespace las
