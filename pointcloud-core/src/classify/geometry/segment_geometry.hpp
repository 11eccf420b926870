#pragma once
// Plane rectangles around segments and 3-D distances to segments.

#include <array>
#include <cmath>
#include <cstdint>

#include "kelvora/geometry.hpp"

namespace pointcloud {

using Corners = std::array<kelvora::Vector, 4>;

// The rectangle reaching `c` beyond both ends of p0-p1 and `c` to either side in
// x-y; the square of half-size c around p0 when the segment has no plane length.
inline Corners buffer_rectangle(const kelvora::Vector& p0, const kelvora::Vector& p1, double c) {
  const double dx = p1.x - p0.x;
  const double dy = p1.y - p0.y;
  const double len = std::sqrt(dx * dx + dy * dy);
  if (len < 1e-12) {
    return {{{p0.x - c, p0.y - c, 0},
             {p0.x + c, p0.y - c, 0},
             {p0.x + c, p0.y + c, 0},
             {p0.x - c, p0.y + c, 0}}};
  }
  const double ux = dx / len, uy = dy / len;
  const double nx = -uy, ny = ux;
  return {{{p0.x + c * nx - c * ux, p0.y + c * ny - c * uy, 0},
           {p1.x + c * nx + c * ux, p1.y + c * ny + c * uy, 0},
           {p1.x - c * nx + c * ux, p1.y - c * ny + c * uy, 0},
           {p0.x - c * nx - c * ux, p0.y - c * ny - c * uy, 0}}};
}

// Crossing test over the edges (c0,c3), (c1,c0), (c2,c1), (c3,c2).
inline bool inside_rectangle(const Corners& c, double x, double y) {
  bool inside = false;
  const int edges[4][2] = {{0, 3}, {1, 0}, {2, 1}, {3, 2}};
  for (const auto& e : edges) {
    const kelvora::Vector& a = c[e[0]];
    const kelvora::Vector& b = c[e[1]];
    if ((y < a.y) != (y < b.y) && x < (y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x) {
      inside = !inside;
    }
  }
  return inside;
}

// Squared 3-D distance of q to the segment from `start` along d (d·d = len2).
inline double segment_distance_squared(const kelvora::Vector& q, const kelvora::Vector& start,
                                       const kelvora::Vector& d, double len2) {
  double ex = q.x - start.x, ey = q.y - start.y, ez = q.z - start.z;
  if (len2 < 1e-24) return ex * ex + ey * ey + ez * ez;
  double t = (ex * d.x + ey * d.y + ez * d.z) / len2;
  t = t < 0 ? 0 : (t > 1 ? 1 : t);
  ex = q.x - (start.x + t * d.x);
  ey = q.y - (start.y + t * d.y);
  ez = q.z - (start.z + t * d.z);
  return ex * ex + ey * ey + ez * ez;
}

// Whole-number index of a coordinate, saturating at the i64 range, NaN giving 0.
inline int64_t saturating_i64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775807.0) return INT64_MAX;
  if (v <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(v);
}

}  // namespace pointcloud
