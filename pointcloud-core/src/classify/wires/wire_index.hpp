#pragma once
// The wire segments of a model and their grid index in the x-y plane.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "classify/geometry/segment_geometry.hpp"
#include "pointcloud/classify/model.hpp"

namespace pointcloud {

struct WireSegment {
  Corners corners;
  kelvora::Vector start;
  kelvora::Vector end;
  double c = 0;
  double dx = 0, dy = 0, dz = 0;
  double length2 = 0;
  uint8_t class_code = 0;
};

// Segments of consecutive vertex pairs, polyline by polyline.
std::vector<WireSegment> build_wire_segments(const GeometryList& polylines, uint8_t class_code,
                                             double half_width);

struct WireCell {
  int64_t ix = 0, iy = 0;
  friend bool operator==(const WireCell&, const WireCell&) = default;
};

struct WireCellHash {
  size_t operator()(const WireCell& c) const {
    const uint64_t h = static_cast<uint64_t>(c.ix) * 0x9E3779B97F4A7C15ull ^
                       (static_cast<uint64_t>(c.iy) + 0x632BE59BD9B4E019ull);
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

struct WireGrid {
  double cell_size = 1.0;
  std::unordered_map<WireCell, std::vector<uint32_t>, WireCellHash> cells;
  bool empty() const { return cells.empty(); }
  WireCell cell_of(double x, double y) const {
    return {saturating_i64(std::floor(x / cell_size)), saturating_i64(std::floor(y / cell_size))};
  }
};

// A cell size not above 0 gives an empty grid of cell size 1.
WireGrid build_wire_grid(const std::vector<WireSegment>& segments, double cell_size);

// The class code of the first segment of the point's cell whose rectangle holds
// (x, y) and whose squared distance to the point is below c², if any.
std::optional<uint8_t> wire_class_at(const WireGrid& grid, const std::vector<WireSegment>& segments,
                                     const kelvora::Vector& q);

}  // namespace pointcloud
