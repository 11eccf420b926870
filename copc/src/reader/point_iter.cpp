#include <string>

#include "copc/reader.hpp"

namespace copc {
namespace {

// Failures while decoding are LAZ errors; an I/O failure among them keeps its text.
CopcError laz_failure(const las::Error& e) {
  if (e.kind == las::ErrorKind::Io) return CopcError::laz(las::laz_io_error(e.message).message);
  return CopcError::laz(e.message);
}

bool inside(const las::RawXyz& p, const RawBox& lo, const RawBox& hi) {
  return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

}  // namespace

Result<bool> next_point(PointIter& it, las::Point& out) {
  auto fail = [&it](CopcError e) -> Result<bool> {
    it.finished_ = true;
    return unexpected(std::move(e));
  };
  if (it.finished_) return false;
  for (;;) {
    if (it.total_points_left_ <= 0) {
      it.finished_ = true;
      return false;
    }
    while (it.node_points_left_ == 0) {
      if (it.nodes_.empty()) {
        it.finished_ = true;
        return false;
      }
      const Entry entry = it.nodes_.back().entry;
      it.nodes_.pop_back();
      // One seek per chunk and a freshly reset decompressor.
      if (auto r = it.stream_->seek(it.base_ + entry.offset); !r)
        return fail(laz_failure(r.error()));
      if (auto r = it.decompressor_->start_chunk(*it.stream_); !r) {
        return fail(laz_failure(r.error()));
      }
      it.node_points_left_ = entry.point_count;
    }
    if (it.decompressor_->record_len() > it.point_buffer_.size()) {
      return fail(CopcError::laz("the LAZ items need " +
                                 std::to_string(it.decompressor_->record_len()) +
                                 " bytes per point, more than the record length " +
                                 std::to_string(it.point_buffer_.size())));
    }
    if (auto r = it.decompressor_->decompress(it.point_buffer_.data()); !r) {
      return fail(laz_failure(r.error()));
    }
    --it.node_points_left_;
    --it.total_points_left_;
    if (it.filter_ &&
        !inside(las::read_raw_xyz(it.point_buffer_.data()), it.raw_min_, it.raw_max_)) {
      continue;
    }
    las::decode_point(it.point_buffer_.data(), it.point_format_, it.transforms_, out);
    return true;
  }
}

Result<bool> next_raw_xyz(PointIter& it, NodeXyzCache& cache, las::RawXyz& out) {
  auto fail = [&it](CopcError e) -> Result<bool> {
    it.finished_ = true;
    return unexpected(std::move(e));
  };
  if (it.finished_) return false;
  for (;;) {
    if (it.total_points_left_ <= 0) {
      it.finished_ = true;
      return false;
    }
    while (it.node_points_left_ == 0) {
      if (it.nodes_.empty()) {
        it.finished_ = true;
        return false;
      }
      const Entry entry = it.nodes_.back().entry;
      it.nodes_.pop_back();
      auto found = cache.nodes_.find(entry.key);
      if (found == cache.nodes_.end()) {
        if (auto r = it.stream_->seek(it.base_ + entry.offset); !r) {
          return fail(laz_failure(r.error()));
        }
        if (auto r = it.decompressor_->start_chunk(*it.stream_); !r) {
          return fail(laz_failure(r.error()));
        }
        if (it.decompressor_->record_len() > it.point_buffer_.size()) {
          return fail(CopcError::laz("the LAZ items need " +
                                     std::to_string(it.decompressor_->record_len()) +
                                     " bytes per point, more than the record length " +
                                     std::to_string(it.point_buffer_.size())));
        }
        std::vector<las::RawXyz> xyz;
        xyz.reserve(static_cast<size_t>(entry.point_count));
        for (int32_t i = 0; i < entry.point_count; ++i) {
          if (auto r = it.decompressor_->decompress(it.point_buffer_.data()); !r) {
            return fail(laz_failure(r.error()));
          }
          xyz.push_back(las::read_raw_xyz(it.point_buffer_.data()));
        }
        const size_t bytes = xyz.size() * sizeof(las::RawXyz);
        if (cache.bytes_ + bytes > cache.max_bytes_) {
          cache.nodes_.clear();
          cache.bytes_ = 0;
        }
        cache.bytes_ += bytes;
        found = cache.nodes_.emplace(entry.key, std::move(xyz)).first;
      }
      it.cached_node_ = &found->second;
      it.cached_at_ = 0;
      it.node_points_left_ = entry.point_count;
    }
    const las::RawXyz p = (*it.cached_node_)[it.cached_at_++];
    --it.node_points_left_;
    --it.total_points_left_;
    if (it.filter_ && !inside(p, it.raw_min_, it.raw_max_)) continue;
    out = p;
    return true;
  }
}

Result<std::optional<las::Point>> next_point(PointIter& it) {
  las::Point p;
  auto r = next_point(it, p);
  if (!r) return unexpected(r.error());
  if (!*r) return std::optional<las::Point>{};
  return std::optional<las::Point>{std::move(p)};
}

}  // namespace copc
