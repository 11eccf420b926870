// The direct descent of the sampled placement must give exactly the candidates
// of the full walk, faces, cube corners and odd cube sizes included.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "writer/placement_steps.hpp"
#include "writer_fixture.hpp"

namespace {

using copc::VoxelKey;
using namespace copc_test;

std::vector<VoxelKey> keys_of(const std::vector<copc::detail::TreeNode*>& nodes) {
  std::vector<VoxelKey> keys;
  for (const copc::detail::TreeNode* n : nodes) keys.push_back(n->key);
  return keys;
}

// A coordinate on one axis: anywhere in the cube, on a node face of some
// level, on the cube's own faces, just beside a face, or NaN.
double coordinate(std::mt19937_64& rng, double min, double max, int32_t depth) {
  std::uniform_real_distribution<double> anywhere(min, max);
  std::uniform_int_distribution<int> pick(0, 9);
  const int how = pick(rng);
  if (how < 3) return anywhere(rng);
  if (how == 9) return std::nan("");
  const int32_t level = std::uniform_int_distribution<int32_t>(1, depth)(rng);
  const double side = (max - min) / static_cast<double>(uint32_t{1} << level);
  const auto k = std::uniform_int_distribution<int64_t>(0, int64_t{1} << level)(rng);
  const double face = static_cast<double>(k) * side + min;
  if (how == 7) return std::nextafter(face, -INFINITY);
  if (how == 8) return std::nextafter(face, INFINITY);
  return face;
}

// Root cubes with round, odd and thin extents.
const copc::Bounds kBoxes[] = {
    cube100(),
    {{5000.37, 4100.11, 151.3}, {10000.0, 9100.0, 230.9}},
    {{-1000.0 / 3, 7.1, -0.2}, {1000.0 / 3, 7.2, 2}},
};

TEST(PlacementPath, MatchesTheWalkOnRandomAndFacePoints) {
  std::mt19937_64 rng(7);
  for (const copc::Bounds& box : kBoxes) {
    for (int32_t depth : {1, 3, 6}) {
      TempFile file("path");
      auto made = copc::create_writer(create_file(file), make_header(6, box));
      ASSERT_TRUE(made) << copc::to_string(made.error());
      copc::CopcWriter& w = **made;
      const copc::Bounds& cube = w.tree.root_cube();
      size_t direct = 0;
      for (int i = 0; i < 20000; ++i) {
        const copc::Vector p{coordinate(rng, cube.min.x, cube.max.x, depth),
                             coordinate(rng, cube.min.y, cube.max.y, depth),
                             coordinate(rng, cube.min.z, cube.max.z, depth)};
        copc::detail::walk_candidates(w, p, depth);
        const auto walked = keys_of(w.candidates);
        if (copc::detail::path_candidates(w, p, depth)) {
          ++direct;
          ASSERT_EQ(keys_of(w.candidates), walked) << p.x << " " << p.y << " " << p.z;
        }
        // Some nodes on the way get closed, as the buffer limit does.
        if (!walked.empty() && i % 7 == 0)
          copc::detail::mark_flushed(w, *w.tree.find(walked[i % walked.size()]));
      }
      // Most points take the direct way; the rest check the fallback.
      EXPECT_GT(direct, 1000u);
      EXPECT_LT(direct, 20000u);
    }
  }
}

TEST(PlacementPath, GreedyDescentMatchesTheWalk) {
  std::mt19937_64 rng(5);
  // From the root, and below a level that takes no points.
  for (const auto& [box, min_level] : {std::pair{kBoxes[0], 0}, std::pair{kBoxes[1], 0},
                                       std::pair{kBoxes[2], 0}, std::pair{kBoxes[1], 3}}) {
    TempFile file("greedy");
    auto made = copc::create_writer(create_file(file), make_header(6, box));
    ASSERT_TRUE(made) << copc::to_string(made.error());
    copc::CopcWriter& w = **made;
    w.max_node_size = 3;  // small nodes: paths many levels deep
    const copc::Bounds& cube = w.tree.root_cube();
    size_t direct = 0;
    for (int i = 0; i < 20000; ++i) {
      const copc::Vector p{coordinate(rng, cube.min.x, cube.max.x, 8),
                           coordinate(rng, cube.min.y, cube.max.y, 8),
                           coordinate(rng, cube.min.z, cube.max.z, 8)};
      copc::detail::TreeNode* walked = copc::detail::greedy_walk(w, p, min_level);
      copc::detail::TreeNode* straight = copc::detail::greedy_path(w, p, min_level);
      if (walked == nullptr) {
        // Outside every child on some axis, as on a rounded cube face.
        ASSERT_EQ(straight, nullptr);
        continue;
      }
      ASSERT_GE(walked->key.level, min_level);
      if (straight != nullptr) {
        ++direct;
        ASSERT_EQ(straight->key, walked->key) << p.x << " " << p.y << " " << p.z;
      }
      walked->point_count += 1;
      // Some nodes get closed, as the buffer limit does.
      if (i % 11 == 0) copc::detail::mark_flushed(w, *walked);
    }
    EXPECT_GT(direct, 1000u);
    EXPECT_LT(direct, 20000u);
  }
}

// The cell index as the placement defines it, with floor.
uint64_t reference_cell_key(const copc::CopcInfo& info, int32_t level, double x, double y,
                            double z) {
  const double side = info.halfsize + info.halfsize;
  const double cells = level == 0 ? 147.0 : 221.0 * static_cast<double>(uint64_t{1} << level);
  auto index = [&](double v, double center) -> uint64_t {
    double i = std::floor(cells * (v - (center - info.halfsize)) / side);
    if (!(i >= 0)) i = 0;
    if (i > cells - 1) i = cells - 1;
    return i >= 4294967295.0 ? 4294967295u : static_cast<uint32_t>(i);
  };
  const uint64_t mask = (uint64_t{1} << 20) - 1;
  return (static_cast<uint64_t>(level % 16) << 60) | ((index(x, info.center_x) & mask) << 40) |
         ((index(y, info.center_y) & mask) << 20) | (index(z, info.center_z) & mask);
}

TEST(CellKey, MatchesTheFloorDefinition) {
  copc::CopcInfo info;
  info.center_x = 502500.37;
  info.center_y = 4102500.11;
  info.center_z = 190.1;
  info.halfsize = 2500.0 / 3;
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> offset(-1.2, 1.2);
  for (int i = 0; i < 200000; ++i) {
    const int32_t level = i % 12;
    const double cells = level == 0 ? 147.0 : 221.0 * static_cast<double>(1 << level);
    // Exact cell boundaries half of the time.
    auto at = [&](double center) {
      const double u = offset(rng);
      if (i % 2 == 0) return center + u * info.halfsize;
      const double k = std::round((u + 1) / 2 * cells);
      return center - info.halfsize + k * (2 * info.halfsize) / cells;
    };
    const double x = at(info.center_x), y = at(info.center_y), z = at(info.center_z);
    ASSERT_EQ(copc::cell_key(info, level, x, y, z), reference_cell_key(info, level, x, y, z))
        << level << " " << x << " " << y << " " << z;
    // All levels at once, as the sampled placement works them out.
    const copc::detail::PointCells point_cells(info, x, y, z);
    for (int32_t l = 0; l < 20; ++l) {
      ASSERT_EQ(point_cells.key(l), reference_cell_key(info, l, x, y, z))
          << l << " " << x << " " << y;
    }
  }
  // Out-of-range, NaN and nearly-zero offsets take the level-by-level way.
  for (const double v : {std::nan(""), -HUGE_VAL, HUGE_VAL, 1e305, info.center_x - info.halfsize,
                         info.center_x - info.halfsize + 1e-310}) {
    const copc::detail::PointCells cells(info, v, v, v);
    for (int32_t l = 0; l < 12; ++l)
      EXPECT_EQ(cells.key(l), reference_cell_key(info, l, v, v, v)) << v;
  }
  EXPECT_EQ(copc::cell_key(info, 3, std::nan(""), -INFINITY, INFINITY),
            reference_cell_key(info, 3, std::nan(""), -INFINITY, INFINITY));
}

}  // namespace
