// The point loop: checks each point against the header, places it and closes.

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "copc/writer.hpp"
#include "writer/point_batches.hpp"

namespace copc {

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

  std::optional<CopcError> failure;
  auto place_batch = [&](const detail::PointBatch& batch) -> Result<void> {
    for (size_t k = 0; k < batch.size(); ++k) {
      const las::Point& p = batch.point(k);
      auto placed = batch.sampled(k) ? detail::place_sampled(w, p, depth, batch.prepared(k))
                                     : detail::place_greedy(w, p, batch.prepared(k));
      if (!placed) return placed;
    }
    return {};
  };

  // The preparer reads and packs the next batch while this thread places the
  // one before it; the first batch is read and prepared here, so a run that
  // fits one batch starts no thread. The
  // batches and the reader outlive the preparer, which may still hold them
  // when an allocation failure unwinds this frame.
  detail::PointBatch batches[2];
  detail::BatchReader reader(points, n, greedy_only, w.header.point_format, w.tree.root_cube());
  detail::PointPacking packing{
      w.header.point_format,
      w.header.transforms,
      w.copc_info,
      &w.tree,
      static_cast<int32_t>(static_cast<uint32_t>(depth)),
      static_cast<int32_t>(std::min<uint64_t>(depth, detail::kMaxPreparedLevel) + 1)};
  if (greedy_only) packing.cell_levels = 0;
  detail::BatchPreparer preparer(std::move(packing), reader);
  reader.read(batches[0]);
  batches[0].prepare(preparer.packing());
  for (size_t current = 0; batches[current].size() > 0; current ^= 1) {
    // The reader is left alone until the preparer is done with it.
    const bool more = !reader.ended();
    if (more) preparer.start(batches[current ^ 1]);
    auto placed = place_batch(batches[current]);
    if (more) preparer.wait();
    if (!placed) {
      failure = std::move(placed.error());
      break;
    }
    if (!more) break;
  }
  std::optional<CopcError> remembered = std::move(reader.remembered());

  if (points.abandoned()) {
    // Chunks still being written stop when the writer is released.
    w.is_closed = true;
  } else if (auto closed = close_writer(w); !closed) {
    return closed;
  }
  if (failure) return unexpected(std::move(*failure));
  if (remembered) return unexpected(std::move(*remembered));
  return {};
}

}  // namespace copc
