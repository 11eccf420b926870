/*
 * Turns wire polylines into segments with precomputed direction, squared length and a buffered
 * rectangle. Each segment is filed under every grid cell that its widened x-y box touches.
 * Per-point lookups then test only the segments of the point's own cell. The grid holds indices
 * into the segment vector, so wire_class_at must be given the same vector that built the grid.
 */
#include "wire_index.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace pointcloud {

std::vector<WireSegment> build_wire_segments(const GeometryList& polylines, uint8_t class_code,
                                             double c) {
  std::vector<WireSegment> out;
  for (const auto& line : polylines) {
    // Writing i + 1 < size avoids unsigned underflow on an empty polyline; a single-vertex
    // polyline yields no segment.
    for (size_t i = 0; i + 1 < line.size(); ++i) {
      WireSegment s;
      s.start = {line[i][0], line[i][1], line[i][2]};
      s.end = {line[i + 1][0], line[i + 1][1], line[i + 1][2]};
      s.c = c;
      s.dx = s.end.x - s.start.x;
      s.dy = s.end.y - s.start.y;
      s.dz = s.end.z - s.start.z;
      s.length2 = s.dx * s.dx + s.dy * s.dy + s.dz * s.dz;
      s.class_code = class_code;
      s.corners = buffer_rectangle(s.start, s.end, c);
      out.push_back(s);
    }
  }
  return out;
}

WireGrid build_wire_grid(const std::vector<WireSegment>& segments, double s) {
  WireGrid grid;
  if (!(s > 0)) return grid;  // cell size 1, nothing listed
  grid.cell_size = s;
  for (size_t k = 0; k < segments.size(); ++k) {
    const WireSegment& w = segments[k];
    // The box is the segment's x-y extent widened by c on each side; for example, x from 2 to 7
    // with c 1 and s 2 covers cells 0 to 4.
    const int64_t x0 = saturating_i64(std::floor((std::min(w.start.x, w.end.x) - w.c) / s));
    const int64_t x1 = saturating_i64(std::floor((std::max(w.start.x, w.end.x) + w.c) / s));
    const int64_t y0 = saturating_i64(std::floor((std::min(w.start.y, w.end.y) - w.c) / s));
    const int64_t y1 = saturating_i64(std::floor((std::max(w.start.y, w.end.y) + w.c) / s));
    for (int64_t ix = x0; ix <= x1; ++ix) {
      for (int64_t iy = y0; iy <= y1; ++iy) {
        grid.cells[WireCell{ix, iy}].push_back(static_cast<uint32_t>(k));
        // Breaking at INT64_MAX keeps the increment from overflowing when a bound has saturated.
        if (iy == INT64_MAX) break;
      }
      if (ix == INT64_MAX) break;
    }
  }
  return grid;
}

std::optional<uint8_t> wire_class_at(const WireGrid& grid, const std::vector<WireSegment>& segments,
                                     const kelvora::Vector& q) {
  if (grid.empty()) return std::nullopt;
  auto it = grid.cells.find(grid.cell_of(q.x, q.y));
  if (it == grid.cells.end()) return std::nullopt;
  for (uint32_t k : it->second) {
    const WireSegment& w = segments[k];
    // The rectangle test is a cheap x-y filter before the 3D distance test, and the first listed
    // segment that passes both gives the class.
    if (!inside_rectangle(w.corners, q.x, q.y)) continue;
    if (segment_distance_squared(q, w.start, {w.dx, w.dy, w.dz}, w.length2) < w.c * w.c) {
      return w.class_code;
    }
  }
  return std::nullopt;
}

}  // namespace pointcloud
