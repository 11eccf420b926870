// The point loop: checks each point against the header, places it and closes.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "copc/writer.hpp"
#include "writer/point_batches.hpp"

namespace copc {
namespace {

// The cell lookups of a point a few places ahead are started before each
// point is placed: they miss the cache more often than not.
constexpr size_t kPrefetchAhead = 4;

bool attributes_match(const las::Point& p, const las::Format& f) {
  return p.gps_time.has_value() == f.has_gps_time && p.color.has_value() == f.has_color &&
         p.waveform.has_value() == f.has_waveform && p.nir.has_value() == f.has_nir &&
         p.extra_bytes.size() == f.extra_bytes;
}

}  // namespace

uint64_t sampling_depth(uint64_t n) {
  const double d = std::ceil((std::log2(static_cast<double>(n) * 3.0 / 8192.0 + 1.0) - 2.0) * 0.5);
  if (!(d > 0)) return 0;
  if (d >= 18446744073709551615.0) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(d);
}

Result<void> write_points(CopcWriter& w, PointStream& points, uint64_t n) {
  if (w.is_closed) return unexpected(CopcError::simple(CopcErrorKind::WriterClosed));

  const auto greedy_below =
      static_cast<uint64_t>(static_cast<int64_t>(w.min_node_size) + w.max_node_size);
  const bool greedy_only = n < greedy_below;
  const uint64_t depth = greedy_only ? 0 : sampling_depth(n);

  std::optional<CopcError> remembered;
  std::optional<CopcError> failure;
  uint64_t i = 0;
  bool ended = false;
  // Reads points until the batch is full or the stream ends, skipping those
  // that do not fit the header.
  auto read_batch = [&](detail::PointBatch& batch) {
    batch.clear();
    while (!ended && !batch.full()) {
      las::Point& p = batch.slot();
      if (!points.next(p)) {
        ended = true;
        break;
      }
      const uint64_t index = i++;
      if (!attributes_match(p, w.header.point_format)) {
        remembered = CopcError::invalid_point(
            PointAddError{PointAddErrorKind::PointAttributesMismatch, w.header.point_format});
        continue;
      }
      if (!w.tree.root_cube().contains(Vector{p.x, p.y, p.z})) {
        if (!remembered) {
          remembered =
              CopcError::invalid_point(PointAddError{PointAddErrorKind::PointNotInBounds, {}});
        }
        continue;
      }
      batch.add(!greedy_only && index < n);
    }
  };
  auto place_batch = [&](const detail::PointBatch& batch) -> Result<void> {
    for (size_t k = 0; k < batch.size(); ++k) {
      if (k + kPrefetchAhead < batch.size())
        batch.prefetch_cells(k + kPrefetchAhead, w.occupied_cells);
      const las::Point& p = batch.point(k);
      auto placed = batch.sampled(k) ? detail::place_sampled(w, p, depth, batch.prepared(k))
                                     : detail::place_greedy(w, p, batch.prepared(k));
      if (!placed) return placed;
    }
    return {};
  };

  // While the preparer packs a batch, this thread reads the next one; it then
  // places the packed batch while the preparer packs the one just read. A run
  // that fits one batch is prepared here. The batches outlive the preparer,
  // which may still hold one when an allocation failure unwinds this frame.
  detail::PointBatch batches[2];
  detail::PointPacking packing{
      w.header.point_format,
      w.header.transforms,
      w.copc_info,
      &w.tree,
      static_cast<int32_t>(static_cast<uint32_t>(depth)),
      static_cast<int32_t>(std::min<uint64_t>(depth, detail::kMaxPreparedLevel) + 1)};
  if (greedy_only) packing.cell_levels = 0;
  detail::BatchPreparer preparer(std::move(packing));
  read_batch(batches[0]);
  if (ended) {
    batches[0].prepare(preparer.packing());
    if (auto r = place_batch(batches[0]); !r) failure = std::move(r.error());
  } else {
    preparer.start(batches[0]);
    for (size_t current = 0;; current ^= 1) {
      detail::PointBatch& next = batches[current ^ 1];
      read_batch(next);
      preparer.wait();
      if (next.size() > 0) preparer.start(next);
      if (auto r = place_batch(batches[current]); !r) {
        failure = std::move(r.error());
        break;
      }
      if (next.size() == 0) break;
    }
    preparer.wait();
  }

  if (auto closed = close_writer(w); !closed) return closed;
  if (failure) return unexpected(std::move(*failure));
  if (remembered) return unexpected(std::move(*remembered));
  return {};
}

}  // namespace copc
