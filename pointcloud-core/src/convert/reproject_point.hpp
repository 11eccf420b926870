#pragma once
// Moving one point from the source CRS to the target CRS of a reprojecting run.

#include "las/point.hpp"
#include "pointcloud/crs/projection.hpp"

namespace pointcloud {

// File coordinates in and out (a geographic side in degrees); true and the
// point moved on success, false and the point untouched on failure.
inline bool reproject_point(crs::Transformer& transform, las::Point& p) {
  auto moved = transform.transform_file_point(kelvora::Vector{p.x, p.y, p.z});
  if (!moved) return false;
  p.x = moved->x;
  p.y = moved->y;
  p.z = moved->z;
  return true;
}

}  // namespace pointcloud
