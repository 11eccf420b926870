#include "metric_frame.hpp"

#include <cmath>

namespace pointcloud {
namespace {

// WGS 84.
constexpr double kSemiMajorAxis = 6378137.0;
constexpr double kFlattening = 1 / 298.257223563;
constexpr double kEccentricity2 = kFlattening * (2 - kFlattening);
constexpr double kRadiansPerDegree = 0.017453292519943295;

}  // namespace

MetricFrame MetricFrame::around(double longitude, double latitude) {
  const double s = std::sin(latitude * kRadiansPerDegree);
  const double c = std::cos(latitude * kRadiansPerDegree);
  const double w = 1 - kEccentricity2 * s * s;
  // Radii of curvature of the prime vertical and of the meridian, and the
  // meridian radius's change with latitude.
  const double prime = kSemiMajorAxis / std::sqrt(w);
  const double meridian = kSemiMajorAxis * (1 - kEccentricity2) / (w * std::sqrt(w));
  const double meridian_change = meridian * 3 * kEccentricity2 * s * c / w;
  const double d = kRadiansPerDegree;

  MetricFrame f;
  f.identity_ = false;
  f.lon0_ = longitude;
  f.lat0_ = latitude;
  f.east_ = prime * c * d;
  f.east_by_lat_ = -meridian * s * d * d;  // the parallel's radius shrinks polewards
  f.north_ = meridian * d;
  f.north_by_lat_ = meridian_change / 2 * d * d;
  f.north_by_lon2_ = prime * s * c / 2 * d * d;  // the parallel bends polewards
  return f;
}

GeometryList MetricFrame::to_metres(const GeometryList& polylines) const {
  GeometryList out;
  out.reserve(polylines.size());
  for (const Polyline& line : polylines) {
    Polyline& mapped = out.emplace_back();
    mapped.reserve(line.size());
    for (const ModelPoint& p : line) {
      const kelvora::Vector m = to_metres({p[0], p[1], p[2]});
      mapped.push_back({m.x, m.y, m.z});
    }
  }
  return out;
}

kelvora::Bounds MetricFrame::file_box(const kelvora::Bounds& metric) const {
  if (identity_) return metric;
  // The first-order inverse of the corners. For a box around the reference the
  // second-order terms move its edges by a tiny fraction of its size, which the
  // 1 % margin covers many times over (the nano-degree covers rounding).
  kelvora::Bounds box{{lon0_ + metric.min.x / east_, lat0_ + metric.min.y / north_, metric.min.z},
                      {lon0_ + metric.max.x / east_, lat0_ + metric.max.y / north_, metric.max.z}};
  const double mx = (box.max.x - box.min.x) * 0.01 + 1e-9;
  const double my = (box.max.y - box.min.y) * 0.01 + 1e-9;
  box.min.x -= mx;
  box.max.x += mx;
  box.min.y -= my;
  box.max.y += my;
  return box;
}

}  // namespace pointcloud
