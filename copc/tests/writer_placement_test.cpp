#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "writer/placement_steps.hpp"
#include "writer_fixture.hpp"

namespace {

using copc::CopcErrorKind;
using copc::VoxelKey;
using namespace copc_test;

struct Open {
  TempFile file{"placement"};
  std::unique_ptr<copc::CopcWriter> w;
  las::Format format;

  explicit Open(uint8_t format_number = 6, copc::Bounds b = cube100()) {
    auto made = copc::create_writer(create_file(file), make_header(format_number, b));
    EXPECT_TRUE(made);
    w = std::move(*made);
    format = w->header.point_format;
  }
  las::Point at(double x, double y, double z, double gps = 0) const {
    return make_point(format, x, y, z, gps);
  }
  int32_t count(const VoxelKey& key) const {
    const copc::detail::TreeNode* node = w->tree.find(key);
    return node == nullptr ? -1 : node->point_count;
  }
};

TEST(SamplingDepth, FollowsTheAnnouncedCount) {
  const std::pair<uint64_t, uint64_t> cases[] = {
      {0, 0},       {1, 0},        {8448, 1},      {40960, 1},      {40961, 2},
      {172032, 2},  {172033, 3},   {696320, 3},    {696321, 4},     {2793472, 4},
      {2793473, 5}, {10000000, 5}, {100000000, 7}, {1000000000, 9},
  };
  for (auto [n, depth] : cases) EXPECT_EQ(copc::sampling_depth(n), depth) << n;
  EXPECT_EQ(copc::sampling_depth(std::numeric_limits<uint64_t>::max()), 26u);
}

// A grid of n distinct points spread over the cube.
std::vector<las::Point> spread(const las::Format& f, size_t n) {
  std::vector<las::Point> out;
  for (size_t i = 0; i < n; ++i) {
    out.push_back(make_point(f, static_cast<double>(i % 97) + 0.5,
                             static_cast<double>((i / 97) % 97) + 0.5,
                             static_cast<double>(i / (97 * 97)) * 3 + 0.5, static_cast<double>(i)));
  }
  return out;
}

// write_points packs points and works out their cells and paths a batch
// ahead on another thread; the file must be the one that placing each point
// in turn writes. Points on node faces take the walk; the last ones come after
// the announced count and go greedily; the small limit flushes often. Most
// points fall in a small cube whose cells fill up, so that points go below the
// depth once the limit has closed the level-1 node there.
TEST(WritePoints, BatchesWriteTheFileThatPointByPointPlacementWrites) {
  constexpr size_t kAnnounced = 18000;
  std::vector<las::Point> points;
  uint64_t state = 99;
  auto unit = [&] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<double>(state >> 11) * 0x1.0p-53;
  };
  Open probe;
  for (size_t i = 0; i < kAnnounced + 2000; ++i) {
    const bool on_face = i % 10 == 0;
    const double scale = i % 10 < 3 ? 100 : 5;
    const double x = on_face ? 50 : unit() * scale, y = on_face ? 25 : unit() * scale;
    points.push_back(probe.at(x, y, unit() * scale, static_cast<double>(i)));
  }
  std::vector<uint8_t> files[2];
  for (int way = 0; way < 2; ++way) {
    Open o;
    o.w->buffer_limit = 60000;
    if (way == 0) {
      ListStream stream(points);
      ASSERT_TRUE(copc::write_points(*o.w, stream, kAnnounced));
    } else {
      const uint64_t depth = copc::sampling_depth(kAnnounced);
      for (size_t i = 0; i < points.size(); ++i) {
        ASSERT_TRUE(i < kAnnounced ? copc::add_point_stochastic(*o.w, points[i], depth)
                                   : copc::add_point_greedy(*o.w, points[i]));
      }
      ASSERT_TRUE(copc::close_writer(*o.w));
    }
    files[way] = o.file.bytes();
  }
  EXPECT_EQ(read_written(files[0]).header.number_of_points, points.size());
  EXPECT_TRUE(files[0] == files[1]);
}

TEST(WritePoints, ChoosesGreedyBelow8448) {
  for (const auto& [n, greedy] : {std::pair<size_t, bool>{8447, true}, {8448, false}}) {
    Open o;
    ListStream stream(spread(o.format, n));
    ASSERT_TRUE(copc::write_points(*o.w, stream, n)) << n;
    auto f = read_written(o.file.bytes());
    ASSERT_FALSE(f.entries.empty());
    int32_t root_points = 0;
    for (const auto& e : f.entries)
      if (e.key.level == 0) root_points = e.point_count;
    if (greedy) {
      // The full root was written as soon as it held 8192 points.
      EXPECT_EQ(f.entries[0].key, (VoxelKey{0, 0, 0, 0}));
      EXPECT_EQ(root_points, 8192);
    } else {
      EXPECT_EQ(root_points, static_cast<int32_t>(n));  // one point per root cell
    }
    EXPECT_EQ(f.header.number_of_points, n);
  }
}

TEST(StochasticPlacement, DepthOneExamples) {
  Open o;
  copc::CopcWriter& w = *o.w;
  ASSERT_TRUE(copc::add_point_stochastic(w, o.at(10, 10, 10), 1));
  ASSERT_NE(w.tree.children(w.tree.root()), nullptr);
  EXPECT_EQ(w.tree.root().point_count, 1);
  EXPECT_EQ(w.tree.children(*w.tree.find(VoxelKey{1, 0, 0, 0})), nullptr);
  EXPECT_EQ(w.tree.cube(VoxelKey{1, 1, 1, 1}), (copc::Bounds{{50, 50, 50}, {100, 100, 100}}));

  // Same root cell: the level-1 child that holds it.
  ASSERT_TRUE(copc::add_point_stochastic(w, o.at(10.1, 10.1, 10.1), 1));
  EXPECT_EQ(o.count({1, 0, 0, 0}), 1);
  EXPECT_EQ(w.occupied_cells.size(), 2u);

  // Same root and level-1 cell: the last candidate, without a cell.
  ASSERT_TRUE(copc::add_point_stochastic(w, o.at(10.05, 10.05, 10.05), 1));
  EXPECT_EQ(o.count({1, 0, 0, 0}), 2);
  EXPECT_EQ(w.tree.root().point_count, 1);
  EXPECT_EQ(w.occupied_cells.size(), 2u);
  EXPECT_EQ(w.node_cells.find(VoxelKey{1, 0, 0, 0})->size(), 1u);
  EXPECT_EQ(w.buffered_bytes, 3u * 30);
  EXPECT_EQ(w.header.number_of_points, 3u);
}

TEST(StochasticPlacement, SharedFaceGoesToTheHigherChildFirst) {
  Open o;
  copc::CopcWriter& w = *o.w;
  ASSERT_TRUE(copc::add_point_stochastic(w, o.at(50, 10, 10), 1));
  ASSERT_TRUE(copc::add_point_stochastic(w, o.at(50, 10.01, 10.01), 1));
  EXPECT_EQ(o.count({1, 1, 0, 0}), 1);
  EXPECT_EQ(o.count({1, 0, 0, 0}), 0);
  // Its cell in child 1 is taken; child 0 is next.
  ASSERT_TRUE(copc::add_point_stochastic(w, o.at(50, 10.02, 10.02), 1));
  EXPECT_EQ(o.count({1, 0, 0, 0}), 1);
}

TEST(GreedyPlacement, FillsNodesAndWritesFullOnes) {
  Open o;
  o.w->max_node_size = 3;
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(copc::add_point_greedy(*o.w, o.at(10 + i, 10, 10)));
  // The root filled up and went to the worker threads at once; then child 0
  // took the rest.
  EXPECT_EQ(o.w->pending_keys, (std::vector<VoxelKey>{{0, 0, 0, 0}}));
  ASSERT_TRUE(copc::detail::settle_chunks(*o.w));
  ASSERT_EQ(o.w->entries.size(), 1u);
  EXPECT_EQ(o.w->entries[0].key, (VoxelKey{0, 0, 0, 0}));
  EXPECT_EQ(o.w->entries[0].point_count, 3);
  EXPECT_EQ(o.w->entries[0].offset, 691u);
  EXPECT_EQ(o.count({1, 0, 0, 0}), 2);
  EXPECT_EQ(o.w->buffered_bytes, 0u);
  // Child 7 comes first on the walk for a point on the center.
  ASSERT_TRUE(copc::add_point_greedy(*o.w, o.at(50, 50, 50)));
  EXPECT_EQ(o.count({1, 1, 1, 1}), 1);
}

TEST(WritePoints, PointsBeyondTheAnnouncedCountGoGreedily) {
  Open o;
  auto points = spread(o.format, 8451);
  ListStream stream(points);
  ASSERT_TRUE(copc::write_points(*o.w, stream, 8448));
  // Only sampled placement counts buffered bytes.
  EXPECT_EQ(o.w->buffered_bytes, 8448u * 30);
  EXPECT_EQ(o.w->header.number_of_points, 8451u);
}

TEST(WritePoints, RemembersTheWorstRejection) {
  struct Case {
    const char* name;
    std::vector<int> kinds;  // 0 good, 1 mismatched attributes, 2 outside the cube
    CopcErrorKind want_kind;
    copc::PointAddErrorKind want_point;
    size_t kept;
  };
  const Case cases[] = {
      {"mismatch then outside",
       {1, 2, 0},
       CopcErrorKind::InvalidPoint,
       copc::PointAddErrorKind::PointAttributesMismatch,
       1},
      {"outside then mismatch",
       {2, 1, 0, 0},
       CopcErrorKind::InvalidPoint,
       copc::PointAddErrorKind::PointAttributesMismatch,
       2},
      {"outside only",
       {0, 2, 0, 2},
       CopcErrorKind::InvalidPoint,
       copc::PointAddErrorKind::PointNotInBounds,
       2},
  };
  for (const Case& c : cases) {
    Open o;
    std::vector<las::Point> points;
    for (size_t i = 0; i < c.kinds.size(); ++i) {
      las::Point p = o.at(10 + static_cast<double>(i), 20, 30);
      if (c.kinds[i] == 1) p.gps_time.reset();
      if (c.kinds[i] == 2) p.x = 100.5;
      points.push_back(p);
    }
    ListStream stream(points);
    auto r = copc::write_points(*o.w, stream, points.size());
    ASSERT_FALSE(r) << c.name;
    EXPECT_EQ(r.error().kind, c.want_kind) << c.name;
    EXPECT_EQ(r.error().point.kind, c.want_point) << c.name;
    EXPECT_TRUE(o.w->is_closed) << c.name;
    EXPECT_EQ(read_written(o.file.bytes()).header.number_of_points, c.kept) << c.name;
  }
  {
    // Rejections in later batches, read on the preparing thread while earlier
    // points are placed.
    Open o;
    auto points = spread(o.format, 10000);
    points[6000].gps_time.reset();
    points[9000].x = 100.5;
    ListStream stream(points);
    auto r = copc::write_points(*o.w, stream, points.size());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().point.kind, copc::PointAddErrorKind::PointAttributesMismatch);
    EXPECT_EQ(read_written(o.file.bytes()).header.number_of_points, 9998u);
  }
  Open o;
  las::Point bad = o.at(1, 1, 1);
  bad.extra_bytes = {1};
  ListStream stream({bad, o.at(2, 2, 2)});
  auto r = copc::write_points(*o.w, stream, 2);
  ASSERT_FALSE(r);
  EXPECT_EQ(copc::to_string(r.error()),
            "The point attributes of a point in the iterator don't match the header: Format { "
            "has_gps_time: true, has_color: false, is_extended: true, has_waveform: false, "
            "has_nir: false, extra_bytes: 0, is_compressed: true }");
}

TEST(WritePoints, CubeFacesAndNaNPass) {
  Open o;
  las::Point nan_z = o.at(5, 5, 5);
  nan_z.z = std::numeric_limits<double>::quiet_NaN();
  ListStream stream({o.at(100, 0, 50), o.at(0, 100, 100), nan_z});
  ASSERT_TRUE(copc::write_points(*o.w, stream, 3));
  EXPECT_EQ(read_written(o.file.bytes()).header.number_of_points, 3u);
}

TEST(WritePoints, ClosedWriterReadsNothing) {
  Open o;
  ListStream first({o.at(1, 1, 1)});
  ASSERT_TRUE(copc::write_points(*o.w, first, 1));
  const auto before = o.file.bytes();
  ListStream second({o.at(2, 2, 2)});
  auto r = copc::write_points(*o.w, second, 1);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, CopcErrorKind::WriterClosed);
  EXPECT_EQ(second.taken(), 0u);
  EXPECT_EQ(o.file.bytes(), before);
}

TEST(WritePoints, EncodingFailureStopsTheLoop) {
  Open o;
  // A coordinate inside the cube but beyond the 32-bit grid of scale 0.001.
  o.w->header.transforms.x.scale = 1e-9;
  ListStream stream({o.at(1, 1, 1), o.at(90, 1, 1), o.at(2, 2, 2)});
  auto r = copc::write_points(*o.w, stream, 3);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, CopcErrorKind::Las);
  // The failing point was counted; the one after it was not placed (points
  // are read a batch ahead, so the stream itself may have gone further).
  EXPECT_EQ(o.w->header.number_of_points, 2u);
}

TEST(GpsRange, FallingTimesKeepTheFirstAsMaximum) {
  Open o;
  ListStream stream({o.at(1, 1, 1, 5.0), o.at(2, 2, 2, 4.0), o.at(3, 3, 3, -3.5)});
  ASSERT_TRUE(copc::write_points(*o.w, stream, 3));
  auto f = read_written(o.file.bytes());
  EXPECT_EQ(f.info.gpstime_minimum, -3.5);
  EXPECT_EQ(f.info.gpstime_maximum, 5.0);
}

TEST(BufferLimit, ZeroKeepsEverythingUntilClose) {
  Open o;
  for (const las::Point& p : spread(o.format, 3000)) {
    ASSERT_TRUE(copc::add_point_stochastic(*o.w, p, 2));
  }
  EXPECT_TRUE(o.w->entries.empty());
  EXPECT_TRUE(o.w->compressor.chunk_table.empty());
  EXPECT_TRUE(o.w->flushed_nodes.empty());
  EXPECT_EQ(o.w->buffered_bytes, 3000u * 30);
}

TEST(BufferLimit, FlushesDeepestThenLongestUntilHalf) {
  Open o;
  copc::CopcWriter& w = *o.w;
  w.buffer_limit = 340;
  auto place = [&](double x, double y, double z) {
    ASSERT_TRUE(copc::add_point_stochastic(w, o.at(x, y, z), 2));
  };
  // Root cell 14 on each axis holds nine level-1 cells of node (1,0,0,0).
  int n = 0;
  for (double x : {9.6, 9.85, 10.1})
    for (double y : {9.6, 9.85, 10.1})
      if (n++ < 7) place(x, y, 9.6);
  place(20, 20, 20);
  place(70, 10, 10);
  place(70.05, 10.05, 10.05);  // level-1 node (1,1,0,0)
  place(70.02, 10.02, 10.02);  // level-2 node (2,2,0,0)
  EXPECT_EQ(w.tree.root().point_count, 3);
  EXPECT_EQ(o.count({1, 0, 0, 0}), 6);
  EXPECT_EQ(o.count({1, 1, 0, 0}), 1);
  EXPECT_EQ(o.count({2, 2, 0, 0}), 1);
  EXPECT_EQ(w.buffered_bytes, 330u);
  EXPECT_TRUE(w.entries.empty());
  EXPECT_EQ(w.occupied_cells.size(), 11u);

  place(40, 40, 40);  // 360 > 340: down to 170 or less
  // The chosen nodes are closed at once; their chunks are written in the background.
  EXPECT_EQ(w.pending_keys.size(), 2u);
  ASSERT_TRUE(copc::detail::settle_chunks(w));
  ASSERT_EQ(w.entries.size(), 2u);
  EXPECT_EQ(w.entries[0].key, (VoxelKey{2, 2, 0, 0}));
  EXPECT_EQ(w.entries[1].key, (VoxelKey{1, 0, 0, 0}));
  EXPECT_EQ(w.entries[1].point_count, 6);
  EXPECT_EQ(w.entries[1].offset,
            w.entries[0].offset + static_cast<uint64_t>(w.entries[0].byte_size));
  EXPECT_EQ(w.buffered_bytes, 150u);
  EXPECT_TRUE(w.flushed_nodes.contains({2, 2, 0, 0}));
  EXPECT_TRUE(w.flushed_nodes.contains({1, 0, 0, 0}));
  EXPECT_EQ(w.flushed_nodes.size(), 2u);
  EXPECT_EQ(w.occupied_cells.size(), 5u);
  EXPECT_EQ(w.node_cells.find(VoxelKey{1, 0, 0, 0}), nullptr);

  // The flushed node takes no more points: a free level-1 cell of it now goes deeper.
  place(9.6, 10.1, 10.1);
  EXPECT_EQ(o.count({1, 0, 0, 0}), 6);
  EXPECT_EQ(o.count({2, 0, 0, 0}), 1);
}

TEST(BufferLimit, GreedyWalkSplitsBelowFlushedNodes) {
  Open o;
  copc::CopcWriter& w = *o.w;
  w.buffer_limit = 1;  // every sampled point is flushed at once
  ASSERT_TRUE(copc::add_point_stochastic(w, o.at(10, 10, 10), 1));
  ASSERT_TRUE(copc::add_point_stochastic(w, o.at(10.1, 10.1, 10.1), 1));
  ASSERT_TRUE(copc::detail::settle_chunks(w));
  ASSERT_EQ(w.entries.size(), 2u);
  EXPECT_EQ(w.entries[0].key, (VoxelKey{0, 0, 0, 0}));
  EXPECT_EQ(w.entries[1].key, (VoxelKey{1, 0, 0, 0}));
  // No candidate left on the path: greedy, below the flushed level-1 node.
  ASSERT_TRUE(copc::add_point_stochastic(w, o.at(10.05, 10.05, 10.05), 1));
  EXPECT_EQ(o.count({2, 0, 0, 0}), 1);
  EXPECT_NE(w.node_buffers.find(VoxelKey{2, 0, 0, 0}), nullptr);
  EXPECT_EQ(w.buffered_bytes, 0u);
  // Sampling does not reach below the depth: the next point there, in a free
  // level-2 cell, goes greedily to the same node, which stays open.
  ASSERT_TRUE(copc::add_point_stochastic(w, o.at(12, 12, 12), 1));
  EXPECT_EQ(o.count({2, 0, 0, 0}), 2);
  EXPECT_FALSE(w.flushed_nodes.contains({2, 0, 0, 0}));
  ASSERT_TRUE(copc::close_writer(w));
  auto f = read_written(o.file.bytes());
  ASSERT_EQ(f.entries.size(), 3u);
  EXPECT_EQ(f.header.number_of_points, 4u);
}

// Once the limit has closed the node at the depth, a point whose cells above
// it are all taken goes below the depth: the open shallow nodes keep one
// point per cell instead of collecting the overflow.
TEST(BufferLimit, ShallowNodesKeepToTheirCellsOnceDeeperOnesAreFlushed) {
  Open o;
  copc::CopcWriter& w = *o.w;
  w.buffer_limit = 280;
  auto place = [&](double x, double y, double z) {
    ASSERT_TRUE(copc::add_point_stochastic(w, o.at(x, y, z), 2));
  };
  // One root cell and one level-1 cell hold ten points: the root and node
  // (1,0,0,0) take one each, node (2,0,0,0) the other eight, in eight level-2
  // cells. The tenth point (300 bytes > 280) flushes that level-2 node alone.
  place(10, 10, 10);
  place(10.01, 10.01, 10.01);
  for (double x : {10.02, 10.1})
    for (double y : {10.02, 10.1})
      for (double z : {10.02, 10.1}) place(x, y, z);
  ASSERT_TRUE(w.flushed_nodes.contains({2, 0, 0, 0}));
  EXPECT_FALSE(w.flushed_nodes.contains({1, 0, 0, 0}));
  EXPECT_EQ(w.buffered_bytes, 60u);

  for (double v : {10.05, 10.06, 10.07}) place(v, v, v);
  EXPECT_EQ(w.tree.root().point_count, 1);
  EXPECT_EQ(o.count({1, 0, 0, 0}), 1);
  EXPECT_EQ(o.count({3, 0, 0, 0}), 3);
  EXPECT_EQ(w.occupied_cells.size(), 2u);
  EXPECT_EQ(w.node_cells.find(VoxelKey{3, 0, 0, 0}), nullptr);
  EXPECT_EQ(w.buffered_bytes, 150u);  // counted as sampled points

  ASSERT_TRUE(copc::close_writer(w));
  const auto nodes = points_by_node(read_written(o.file.bytes()));
  EXPECT_EQ(nodes.at({0, 0, 0, 0}).size(), 1u);
  EXPECT_EQ(nodes.at({1, 0, 0, 0}).size(), 1u);
  EXPECT_EQ(nodes.at({2, 0, 0, 0}).size(), 8u);
  EXPECT_EQ(nodes.at({3, 0, 0, 0}).size(), 3u);
  EXPECT_EQ(nodes.size(), 4u);
}

TEST(CellKey, PacksLevelAndIndices) {
  copc::CopcInfo info;
  info.center_x = info.center_y = info.center_z = 50;
  info.halfsize = 50;
  EXPECT_EQ(copc::cell_key(info, 0, 0, 0, 0), 0u);
  // 147 root cells: x = 100 clamps to 146.
  EXPECT_EQ(copc::cell_key(info, 0, 100, 50, 0.5), (146ull << 40) | (73ull << 20) | 0);
  // Level 1: 442 cells per axis; below the cube and NaN both give 0.
  EXPECT_EQ(copc::cell_key(info, 1, -5, std::nan(""), 100), (1ull << 60) | 441);
  // The level wraps at 16 in the key.
  EXPECT_EQ(copc::cell_key(info, 17, 0, 0, 0), 1ull << 60);
}

}  // namespace

namespace {

// Greedy buffers moved to the spill file come back whole and in order: the
// file holds the same points per node, in the same order, as without a limit.
TEST(BufferLimit, SpilledGreedyBuffersComeBackInOrder) {
  auto run = [](uint64_t limit, bool expect_spill) {
    Open o;
    copc::CopcWriter& w = *o.w;
    w.max_node_size = 200;
    w.buffer_limit = limit;
    uint64_t state = 5;
    bool spilled = false;
    for (int i = 0; i < 3000; ++i) {
      state = state * 6364136223846793005ull + 1442695040888963407ull;
      const double x = static_cast<double>(state >> 40) / static_cast<double>(1 << 24) * 100;
      const double y = static_cast<double>((state >> 16) & 0xffffff) / (1 << 24) * 100;
      EXPECT_TRUE(copc::add_point_greedy(w, o.at(x, y, 10, i)));
      w.node_buffers.for_each([&](const VoxelKey&, const copc::NodeBuffer& b) {
        spilled = spilled || b.spilled_bytes != 0;
      });
    }
    EXPECT_EQ(spilled, expect_spill);
    EXPECT_TRUE(copc::close_writer(w));
    return points_by_node(read_written(o.file.bytes()));
  };
  const auto kept = run(0, false);
  const auto spilled = run(2000, true);
  ASSERT_EQ(kept.size(), spilled.size());
  for (const auto& [key, points] : kept) {
    const auto& other = spilled.at(key);
    ASSERT_EQ(points.size(), other.size());
    for (size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i].gps_time, other[i].gps_time);
  }
}

}  // namespace
