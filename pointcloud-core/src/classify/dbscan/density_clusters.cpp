/*
 * Labels points with density clustering: each unvisited point's neighbourhood within eps comes
 * from a linear scan over all points, and a point with at least min_points neighbours starts a
 * cluster that grows breadth-first through a seeds list. Every new core point found adds its
 * neighbours to that list. The labels and visited flags persist across the outer loop. A point
 * left as noise early can therefore still become a border point of a later cluster, but a labelled
 * point keeps its first cluster. The cost is quadratic in the point count.
 */
#include "density_clusters.hpp"

#include <algorithm>

namespace pointcloud {
namespace {

// Every point within eps of point i, in ascending index order.
void region(const std::vector<kelvora::Vector>& pts, size_t i, double eps2,
            std::vector<size_t>& out) {
  out.clear();
  const kelvora::Vector& q = pts[i];
  for (size_t j = 0; j < pts.size(); ++j) {
    const double dx = pts[j].x - q.x, dy = pts[j].y - q.y, dz = pts[j].z - q.z;
    // Squared distances against eps2 avoid a square root; equality counts, so point i is always in
    // its own region.
    if (dx * dx + dy * dy + dz * dz <= eps2) out.push_back(j);
  }
}

}  // namespace

std::vector<int32_t> density_clusters(const std::vector<kelvora::Vector>& points, double eps,
                                      size_t min_points) {
  const size_t n = points.size();
  const double eps2 = eps * eps;
  std::vector<int32_t> labels(n, -1);
  std::vector<bool> visited(n, false);
  std::vector<bool> in_seeds(n, false);
  std::vector<size_t> seeds, neighbours;
  int32_t cluster = 0;
  for (size_t i = 0; i < n; ++i) {
    if (visited[i]) continue;
    visited[i] = true;
    region(points, i, eps2, neighbours);
    // Example with min_points 3 and eps 0.2: points at x 0, 0.1, 0.2 and 1.0 make the first a core
    // point of cluster 0, while the last has only itself and stays -1 unless a later core point
    // reaches it.
    if (neighbours.size() < min_points) continue;  // noise for now; may become a border point
    labels[i] = cluster;
    seeds = neighbours;
    // in_seeds is reset for each cluster, so a point queued for an earlier cluster can be queued
    // again; the label check below keeps its first cluster.
    std::fill(in_seeds.begin(), in_seeds.end(), false);
    for (size_t s : seeds) in_seeds[s] = true;
    // Indexed by k rather than by iterator because push_back below grows seeds while it is being
    // walked.
    for (size_t k = 0; k < seeds.size(); ++k) {
      const size_t j = seeds[k];
      if (!visited[j]) {
        visited[j] = true;
        region(points, j, eps2, neighbours);
        // Only a core point extends the frontier; a border point gets a label but adds no seeds.
        if (neighbours.size() >= min_points) {
          for (size_t m : neighbours) {
            if (!in_seeds[m]) {
              in_seeds[m] = true;
              seeds.push_back(m);
            }
          }
        }
      }
      if (labels[j] == -1) labels[j] = cluster;
    }
    ++cluster;
  }
  return labels;
}

}  // namespace pointcloud
