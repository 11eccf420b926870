#pragma once
// Density clustering of one pole's points.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kelvora/geometry.hpp"

namespace pointcloud {

// Labels per point (-1 noise), clusters numbered from 0 in the order of their
// first core point; a core point has at least `min_points` points (itself
// included) within `eps` (equality included).
std::vector<int32_t> density_clusters(const std::vector<kelvora::Vector>& points, double eps,
                                      size_t min_points);

}  // namespace pointcloud
