#pragma once
// The rule of the batch reprojection, apart from the library that transforms.

#include <string>
#include <utility>

#include "pointcloud/crs/projection.hpp"

namespace pointcloud::crs {

// `transform` takes and gives the library's convention (radians when geographic).
template <class Transform>
kelvora::Expected<GeometryList, std::string> reproject_groups_with(const GeometryList& groups,
                                                                   Transform&& transform,
                                                                   bool target_geographic,
                                                                   double z_factor) {
  GeometryList out;
  out.reserve(groups.size());
  for (const Polyline& group : groups) {
    Polyline& projected = out.emplace_back();
    projected.reserve(group.size());
    for (const ModelPoint& p : group) {
      kelvora::Expected<kelvora::Vector, TransformError> r =
          transform(kelvora::Vector{p[0] * kDegreesToRadians, p[1] * kDegreesToRadians, p[2]});
      if (!r) return kelvora::unexpected("Projection transform failed: " + r.error().debug_text());
      kelvora::Vector q = *r;
      if (target_geographic) {
        // The output is in file coordinates: degrees, like the input.
        q.x = radians_to_degrees(q.x);
        q.y = radians_to_degrees(q.y);
      }
      projected.push_back(ModelPoint{q.x, q.y, q.z * z_factor});
    }
  }
  return out;
}

}  // namespace pointcloud::crs
