/*
 * Checks that reading raw coordinates through a NodeXyzCache gives the same points, in the same
 * order, as a normal point query converted back to raw integers. Three selection boxes are queried
 * on one fixture file, each with a default cache and a small one. This runs in two rounds, so the
 * second round uses caches already filled by earlier queries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "copc/reader.hpp"

namespace {

// Builds the expected result: each point from next_point, mapped back to raw integers by the
// header's inverse transforms.
std::vector<las::RawXyz> by_points(copc::CopcReader& r, const copc::BoundsSelection& box) {
  auto it = copc::query_points(r, copc::LodSelection::all(), box);
  EXPECT_TRUE(it);
  std::vector<las::RawXyz> out;
  las::Point p;
  const las::Transforms& t = r.header().transforms;
  while (*copc::next_point(*it, p)) {
    out.push_back({*t.x.inverse(p.x), *t.y.inverse(p.y), *t.z.inverse(p.z)});
  }
  return out;
}

// Runs the same query through next_raw_xyz, which fills raw using the given cache.
std::vector<las::RawXyz> by_cache(copc::CopcReader& r, const copc::BoundsSelection& box,
                                  copc::NodeXyzCache& cache) {
  auto it = copc::query_points(r, copc::LodSelection::all(), box);
  EXPECT_TRUE(it);
  std::vector<las::RawXyz> out;
  las::RawXyz raw;
  while (*copc::next_raw_xyz(*it, cache, raw)) out.push_back(raw);
  return out;
}

bool same(const std::vector<las::RawXyz>& a, const std::vector<las::RawXyz>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].z != b[i].z) return false;
  }
  return true;
}

TEST(NodeXyzCache, SameOrderAndBoxTestAsPointQueries) {
  auto source = las::BufferedFileSource::open(std::string(KELVORA_FIXTURES_DIR) +
                                              "/copcjs_ellipsoid.copc.laz");
  auto reader = copc::open_reader(std::move(*source));
  ASSERT_TRUE(reader);
  const copc::CopcInfo& info = reader->copc_info();
  const double h = info.halfsize;
  // The boxes are the whole file, an off-centre box that runs past the cube in z, and the octant
  // that starts at the centre.
  const std::vector<copc::BoundsSelection> boxes = {
      copc::BoundsSelection::all(),
      copc::BoundsSelection::within(
          {{info.center_x - h / 4, info.center_y - h / 4, info.center_z - 2 * h},
           {info.center_x + h / 8, info.center_y + h / 2, info.center_z + 2 * h}}),
      copc::BoundsSelection::within({{info.center_x, info.center_y, info.center_z},
                                     {info.center_x + h, info.center_y + h, info.center_z + h}}),
  };
  copc::NodeXyzCache cache;
  copc::NodeXyzCache tiny(64);  // starts over at almost every node
  // The second round starts with both caches holding data from the first.
  for (int round = 0; round < 2; ++round) {
    for (const auto& box : boxes) {
      const auto want = by_points(*reader, box);
      // The whole-file box must yield points, so its comparison cannot pass on two empty lists.
      EXPECT_TRUE(&box != &boxes.front() || !want.empty());
      EXPECT_TRUE(same(by_cache(*reader, box, cache), want));
      EXPECT_TRUE(same(by_cache(*reader, box, tiny), want));
    }
  }
}

}  // namespace
