/*
 * Steps a PointIter through the points of its selected octree nodes, either decoding whole points
 * or giving only raw coordinates. Both paths share PointIterStep::run. It pops nodes from the back
 * of nodes_ and opens each one when a point is needed. It counts down the node and total point
 * counts and, when a box was given, skips points outside the raw bounds. Any error marks the
 * iterator finished, so later calls return false. The raw-coordinate path decodes a node's
 * coordinates once into a NodeXyzCache and replays them from memory on later queries.
 */
#include <algorithm>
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

// The walk both kinds of step share: the next node when the current one is used
// up, one record, the box test. `open` positions at a node's chunk, `take` gives
// the next record's raw coordinates.
struct PointIterStep {
  template <class Open, class Take>
  static Result<bool> run(PointIter& it, Open open, Take take, las::RawXyz& raw) {
    auto fail = [&it](CopcError e) -> Result<bool> {
      it.finished_ = true;
      return unexpected(std::move(e));
    };
    if (it.finished_) return false;
    for (;;) {
      // total_points_left_ caps the whole walk even while nodes remain; a zero or negative sum
      // ends it at once.
      if (it.total_points_left_ <= 0) {
        it.finished_ = true;
        return false;
      }
      // A loop rather than an if, so a node whose point count is zero is opened and passed over at
      // once.
      while (it.node_points_left_ == 0) {
        if (it.nodes_.empty()) {
          it.finished_ = true;
          return false;
        }
        const Entry entry = it.nodes_.back().entry;
        it.nodes_.pop_back();
        // std::move(r).error() moves the error out instead of copying it.
        if (auto r = open(entry); !r) return fail(std::move(r).error());
        it.node_points_left_ = entry.point_count;
      }
      if (auto r = take(raw); !r) return fail(std::move(r).error());
      --it.node_points_left_;
      --it.total_points_left_;
      // Points filtered out still count against both totals, so the loop goes on until one passes
      // or the points run out.
      if (it.filter_ && !inside(raw, it.raw_min_, it.raw_max_)) continue;
      return true;
    }
  }

  // One seek per chunk and a freshly reset decompressor.
  static Result<void> start_chunk(PointIter& it, const Entry& entry) {
    if (auto r = it.stream_->seek(it.base_ + entry.offset); !r) {
      return unexpected(laz_failure(r.error()));
    }
    if (auto r = it.decompressor_->start_chunk(*it.stream_); !r) {
      return unexpected(laz_failure(r.error()));
    }
    return {};
  }

  // The next record of the chunk into the iterator's buffer.
  static Result<void> decompress(PointIter& it) {
    // Checked for each record so the decompressor never writes past point_buffer_, which is sized
    // to the header's point format length.
    if (it.decompressor_->record_len() > it.point_buffer_.size()) {
      return unexpected(CopcError::laz("the LAZ items need " +
                                       std::to_string(it.decompressor_->record_len()) +
                                       " bytes per point, more than the record length " +
                                       std::to_string(it.point_buffer_.size())));
    }
    if (auto r = it.decompressor_->decompress(it.point_buffer_.data()); !r) {
      return unexpected(laz_failure(r.error()));
    }
    return {};
  }

  static Result<bool> next_point(PointIter& it, las::Point& out) {
    las::RawXyz raw;
    auto open = [&it](const Entry& entry) { return start_chunk(it, entry); };
    auto take = [&it](las::RawXyz& r) -> Result<void> {
      if (auto d = decompress(it); !d) return d;
      r = las::read_raw_xyz(it.point_buffer_.data());
      return {};
    };
    auto got = run(it, open, take, raw);
    // Only a point that is returned is decoded; its raw coordinates were already read from the
    // same buffer for the box test.
    if (got && *got)
      las::decode_point(it.point_buffer_.data(), it.point_format_, it.transforms_, out);
    return got;
  }

  static Result<bool> next_raw_xyz(PointIter& it, NodeXyzCache& cache, las::RawXyz& out) {
    auto open = [&](const Entry& entry) -> Result<void> {
      auto found = cache.nodes_.find(entry.key);
      if (found == cache.nodes_.end()) {
        if (auto r = start_chunk(it, entry); !r) return r;
        std::vector<las::RawXyz> xyz;
        // std::max with 0 keeps a negative point count from becoming a huge reservation.
        xyz.reserve(static_cast<size_t>(std::max(entry.point_count, 0)));
        for (int32_t i = 0; i < entry.point_count; ++i) {
          if (auto r = decompress(it); !r) return r;
          xyz.push_back(las::read_raw_xyz(it.point_buffer_.data()));
        }
        const size_t bytes = xyz.size() * sizeof(las::RawXyz);
        // The whole cache is cleared when this node would push it past max_bytes_, and a node
        // larger than the limit is still stored. With a limit of 1000 bytes and 900 held, a
        // 200-byte node empties the cache and leaves 200.
        if (cache.bytes_ + bytes > cache.max_bytes_) {
          cache.nodes_.clear();
          cache.bytes_ = 0;
        }
        cache.bytes_ += bytes;
        found = cache.nodes_.emplace(entry.key, std::move(xyz)).first;
      }
      // take then replays the node's coordinates in order, starting from cached_at_ 0.
      it.cached_node_ = &found->second;
      it.cached_at_ = 0;
      return {};
    };
    auto take = [&it](las::RawXyz& r) -> Result<void> {
      r = (*it.cached_node_)[it.cached_at_++];
      return {};
    };
    return run(it, open, take, out);
  }
};

Result<bool> next_point(PointIter& it, las::Point& out) {
  return PointIterStep::next_point(it, out);
}

Result<bool> next_raw_xyz(PointIter& it, NodeXyzCache& cache, las::RawXyz& out) {
  return PointIterStep::next_raw_xyz(it, cache, out);
}

// Gives an empty optional once iteration is over, otherwise the point.
Result<std::optional<las::Point>> next_point(PointIter& it) {
  las::Point p;
  auto r = next_point(it, p);
  if (!r) return unexpected(r.error());
  if (!*r) return std::optional<las::Point>{};
  return std::optional<las::Point>{std::move(p)};
}

}  // namespace copc
