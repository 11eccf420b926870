// The point loop: checks each point against the header, places it and closes.

#include <cmath>
#include <limits>
#include <optional>

#include "copc/writer.hpp"

namespace copc {
namespace {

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
  las::Point p;
  for (uint64_t i = 0; points.next(p); ++i) {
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
    auto placed =
        greedy_only || i >= n ? add_point_greedy(w, p) : add_point_stochastic(w, p, depth);
    if (!placed) {
      failure = std::move(placed.error());
      break;
    }
  }

  if (auto closed = close_writer(w); !closed) return closed;
  if (failure) return unexpected(std::move(*failure));
  if (remembered) return unexpected(std::move(*remembered));
  return {};
}

}  // namespace copc
