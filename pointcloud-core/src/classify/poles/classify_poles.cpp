/*
 * Finds the points belonging to each pole of the model. For each pole, its first two vertices form
 * a segment in a frame around the pole, the identity for a projected file. gather_candidates
 * queries the reader for points in a padded box and search rectangle around the segment.
 * mark_pole_points flags the points close to the segment and selects those at least min_height
 * above the lowest candidate. Density clustering of the selected points then widens the near set
 * to whole clusters that touch it. Near points become keys from their file coordinates, while
 * PoleWork and the node cache are reused from one pole to the next.
 */
#include "classify_poles.hpp"

#include <algorithm>
#include <limits>

#include "classify/dbscan/density_clusters.hpp"
#include "classify/geometry/metric_frame.hpp"
#include "classify/geometry/segment_geometry.hpp"

namespace pointcloud {
namespace {

// A core point needs itself and at least two more points within cluster_eps.
constexpr size_t kMinClusterPoints = 3;

// Buffers reused for every pole: candidates, metric and near share one index, and clustering_index
// maps each clustering point back to that index.
struct PoleWork {
  std::vector<kelvora::Vector> candidates;  // file coordinates, for the keys
  std::vector<kelvora::Vector> metric;      // the same points in the pole's frame
  std::vector<bool> near;
  std::vector<kelvora::Vector> clustering;
  std::vector<size_t> clustering_index;
};

// Candidates of one pole: the query box's points inside the search rectangle,
// both in the pole's frame, as are p0 and p1.
kelvora::Expected<void, std::string> gather_candidates(
    copc::CopcReader& reader, copc::NodeXyzCache& cache, const MetricFrame& frame,
    const kelvora::Vector& p0, const kelvora::Vector& p1, double b, PoleWork& w) {
  // The segment's box padded by b on every axis, z included, so points up to b below the base or
  // above the top are fetched.
  const copc::Bounds metric_box{
      {std::min(p0.x, p1.x) - b, std::min(p0.y, p1.y) - b, std::min(p0.z, p1.z) - b},
      {std::max(p0.x, p1.x) + b, std::max(p0.y, p1.y) + b, std::max(p0.z, p1.z) + b}};
  // A geographic file box is a margin wider; its extra points are dropped below.
  const bool exact_box = !frame.is_identity();
  auto it = copc::query_points(reader, copc::LodSelection::all(),
                               copc::BoundsSelection::within(frame.file_box(metric_box)));
  if (!it)
    return kelvora::unexpected("Failed to query pole region: " + copc::to_string(it.error()));
  // The same buffer b bounds the rectangle in x-y; points in the box but outside it never become
  // candidates.
  const Corners search = buffer_rectangle(p0, p1, b);
  const las::Transforms& t = reader.header().transforms;
  las::RawXyz raw;
  for (;;) {
    // Nodes near the root meet every pole's box: the cache decodes them once.
    auto next = copc::next_raw_xyz(*it, cache, raw);
    if (!next) {
      return kelvora::unexpected("Failed to read pole region: " + copc::to_string(next.error()));
    }
    if (!*next) break;
    // Raw integers are scaled by the header transforms into file coordinates, which are kept for
    // point_key.
    const kelvora::Vector p{t.x.direct(raw.x), t.y.direct(raw.y), t.z.direct(raw.z)};
    const kelvora::Vector m = frame.to_metres(p);
    // Only a geographic frame needs this, because the identity's file box is the metric box
    // itself.
    if (exact_box && !metric_box.contains(m)) continue;
    if (inside_rectangle(search, m.x, m.y)) {
      w.candidates.push_back(p);
      w.metric.push_back(m);
    }
  }
  return {};
}

void mark_pole_points(const kelvora::Vector& p0, const kelvora::Vector& p1,
                      const ClassificationParams& params, PoleWork& w) {
  const double r = params.pole_radius;
  const Corners near_rect = buffer_rectangle(p0, p1, r);
  const kelvora::Vector d{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
  const double len2 = d.x * d.x + d.y * d.y + d.z * d.z;
  w.near.assign(w.metric.size(), false);
  double zmin = std::numeric_limits<double>::max();
  for (size_t i = 0; i < w.metric.size(); ++i) {
    const kelvora::Vector& q = w.metric[i];
    // A point is near only when it lies inside the radius-r rectangle in x-y and within r of the
    // segment in 3-D.
    w.near[i] = inside_rectangle(near_rect, q.x, q.y) &&
                std::sqrt(segment_distance_squared(q, p0, d, len2)) < r;
    if (q.z < zmin) zmin = q.z;
  }
  // Example: the lowest candidate at 100 with min_height 1 gives cut 101, so only candidates at
  // 101 or above are clustered; zmin is taken over all candidates, near or not.
  const double cut = zmin + params.min_height;
  w.clustering.clear();
  w.clustering_index.clear();
  for (size_t i = 0; i < w.metric.size(); ++i) {
    if (w.metric[i].z >= cut) {
      w.clustering.push_back(w.metric[i]);
      w.clustering_index.push_back(i);
    }
  }
}

}  // namespace

kelvora::Expected<PoleKeySet, std::string> classify_poles(
    copc::CopcReader& reader, const GeometryList& poles, const ClassificationParams& params,
    const las::Transforms& transforms, bool geographic, ProgressReporter& reporter) {
  PoleKeySet keys;
  PoleWork w;
  copc::NodeXyzCache cache;
  // Cancellation is checked once per pole, before that pole is queried.
  for (const auto& pole : poles) {
    if (reporter.is_cancelled())
      return kelvora::unexpected(std::string("Classification cancelled"));
    // Poles with fewer than two vertices are skipped without an error.
    if (pole.size() < 2) continue;
    const kelvora::Vector p0{pole[0][0], pole[0][1], pole[0][2]};
    const kelvora::Vector p1{pole[1][0], pole[1][1], pole[1][2]};
    // A frame of the pole's own keeps its few metres exact.
    const MetricFrame frame = geographic ? MetricFrame::around(p0.x, p0.y) : MetricFrame();
    const kelvora::Vector m0 = frame.to_metres(p0);
    const kelvora::Vector m1 = frame.to_metres(p1);
    w.candidates.clear();
    w.metric.clear();
    if (auto r = gather_candidates(reader, cache, frame, m0, m1, params.pole_search_buffer, w);
        !r) {
      return kelvora::unexpected(r.error());
    }
    // With no candidates there is nothing to mark, and the pole adds no keys.
    if (w.candidates.empty()) continue;
    mark_pole_points(m0, m1, params, w);
    if (w.clustering.empty()) continue;  // not even the near candidates count then

    const auto labels = density_clusters(w.clustering, params.cluster_eps, kMinClusterPoints);
    // Labels run from 0 to clusters - 1, or are -1, so the largest label plus 1 is the cluster
    // count; all noise gives 0.
    const int32_t clusters =
        labels.empty() ? 0 : *std::max_element(labels.begin(), labels.end()) + 1;
    std::vector<bool> touches(static_cast<size_t>(std::max(clusters, 0)), false);
    for (size_t k = 0; k < labels.size(); ++k) {
      // The first pass finds the clusters holding any near point, and the second marks all their
      // members near; for example, a cluster with one point within pole_radius becomes pole points
      // entirely.
      if (labels[k] >= 0 && w.near[w.clustering_index[k]]) touches[labels[k]] = true;
    }
    for (size_t k = 0; k < labels.size(); ++k) {
      if (labels[k] >= 0 && touches[labels[k]]) w.near[w.clustering_index[k]] = true;
    }
    for (size_t i = 0; i < w.candidates.size(); ++i) {
      if (!w.near[i]) continue;
      const kelvora::Vector& q = w.candidates[i];
      // Keys come from the candidate's file coordinates and the transforms passed in, not the
      // pole's metric frame.
      keys.insert(point_key(q.x, q.y, q.z, transforms));
    }
  }
  return keys;
}

}  // namespace pointcloud
