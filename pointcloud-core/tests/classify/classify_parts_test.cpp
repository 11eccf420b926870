/*
 * Tests the classification's building blocks against hand-traced numbers. They cover the length
 * factor read from WKT and from header records, density clustering, buffer rectangles and segment
 * distances, integer point keys, and the wire segment grid. The metric frame is measured against
 * PROJ's geodesic distance on the WGS 84 ellipsoid, using a PROJ context the test creates and
 * destroys itself.
 */
#include <gtest/gtest.h>

#include <proj.h>

#include <cmath>

#include "classify/dbscan/density_clusters.hpp"
#include "classify/geometry/metric_frame.hpp"
#include "classify/geometry/segment_geometry.hpp"
#include "classify/pipeline/classification_params.hpp"
#include "classify/poles/pole_keys.hpp"
#include "classify/wires/wire_index.hpp"
#include "crs/crs_test_records.hpp"

namespace {

using kelvora::Vector;
using pointcloud::GeometryList;

TEST(ZFactor, UnitOfTheProjcsItself) {
  const std::string feet =
      R"w(PROJCS["NAD83 / Oregon GIC Lambert (ft)",GEOGCS["NAD83",DATUM["North_American_Datum_1983")w"
      R"w(,SPHEROID["GRS 1980",6378137,298.257222101]],PRIMEM["Greenwich",0],UNIT["degree",)w"
      R"w(0.0174532925199433]],PROJECTION["Lambert_Conformal_Conic_2SP"],)w"
      R"w(UNIT["US survey foot",0.304800609601219,AUTHORITY["EPSG","9003"]]])w";
  const double z = pointcloud::z_factor_for_wkt(feet);
  // The expected value is 1 / 0.304800609601219, the PROJCS's own unit; the nested GEOGCS degree
  // unit is not used.
  EXPECT_DOUBLE_EQ(z, 3.2808333333333355);
  // Each length scales with z: 0.2, 0.3, 0.5 and 1.0 times 3.28083… give the four expected values.
  auto p = pointcloud::classification_params({}, z);
  EXPECT_DOUBLE_EQ(p.pole_radius, 0.6561666666666671);
  EXPECT_DOUBLE_EQ(p.wire_buffer, 0.9842500000000006);
  EXPECT_DOUBLE_EQ(p.pole_search_buffer, 1.6404166666666677);
  EXPECT_DOUBLE_EQ(p.min_height, 3.2808333333333355);

  // Each of these gives 1: a degree or metre unit, a unit within 1e-11 of 1, an unparsable value
  // and an unclosed UNIT. Only the 0.5 unit, spaces and all, counts, giving 1 / 0.5 = 2.
  const std::pair<const char*, double> cases[] = {
      {R"(GEOGCS["WGS 84",UNIT["degree",0.0174532925199433]])", 1.0},
      {R"(PROJCS["x",GEOGCS["g",UNIT["degree",0.0174532925199433]],UNIT["metre",1]])", 1.0},
      {R"(PROJCS["x",UNIT["almost",1.00000000001]])", 1.0},
      {R"(PROJCS["x",UNIT["bad",abc]])", 1.0},
      {R"(PROJCS["x",UNIT["half", 0.5 ]])", 2.0},
      {R"(PROJCS["x",UNIT["open",0.5)", 1.0},
  };
  for (const auto& [wkt, want] : cases)
    EXPECT_DOUBLE_EQ(pointcloud::z_factor_for_wkt(wkt), want) << wkt;
}

TEST(ZFactor, RecordSearchSkipsUnusableRecords) {
  las::Header h;
  EXPECT_EQ(pointcloud::z_factor_for_header(h), 1.0);
  h.vlrs.push_back({"LASF_Projection", 2112, "", {'\0', '\0'}});
  h.vlrs.push_back({"LASF_Projection", 2112, "", {0xff, 0xfe}});
  const std::string feet = R"(PROJCS["x",UNIT["foot",0.3048]])";
  // The first two records yield no factor. The result comes from this third one, found by its
  // record id even though its user id is "other".
  h.vlrs.push_back({"other", 2112, "", std::vector<uint8_t>(feet.begin(), feet.end())});
  EXPECT_DOUBLE_EQ(pointcloud::z_factor_for_header(h), 1 / 0.3048);
}

TEST(ZFactor, UnitOfTheCrsOfGeoTiffKeys) {
  using pointcloud::crs::test::header_with;
  using pointcloud::crs::test::key_directory;
  constexpr double kUsFoot = 0.304800609601219;
  // A metre CRS's code whose unit key names US feet is measured in US feet.
  auto amended =
      header_with({key_directory({{1024, 0, 1, 1}, {3072, 0, 1, 26995}, {3076, 0, 1, 9003}})});
  EXPECT_NEAR(pointcloud::z_factor_for_header(amended), 1 / kUsFoot, 1e-12);
  // Without a unit key, the unit comes from the CRS code itself.
  auto feet_code = header_with({key_directory({{1024, 0, 1, 1}, {3072, 0, 1, 2255}})});
  EXPECT_NEAR(pointcloud::z_factor_for_header(feet_code), 1 / kUsFoot, 1e-12);
  auto metres = header_with({key_directory({{1024, 0, 1, 1}, {3072, 0, 1, 26995}})});
  EXPECT_EQ(pointcloud::z_factor_for_header(metres), 1.0);
}

TEST(DensityClusters, CoreBorderNoiseAndEpsEquality) {
  // 0,1,2 within 1 of each other (exactly 1 apart on a line), 3 is a border point of 2, 4 is far.
  std::vector<Vector> pts = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {10, 0, 0}};
  // Eps is 1 and the minimum is 3, and as the labels show, a point counts itself and a neighbour
  // exactly 1 away. So points 1 and 2 are core, 0 and 3 join as border points, and 10 is noise
  // (-1).
  auto labels = pointcloud::density_clusters(pts, 1.0, 3);
  EXPECT_EQ(labels, (std::vector<int32_t>{0, 0, 0, 0, -1}));
  // Two clusters numbered in order of their first core point.
  std::vector<Vector> two = {{50, 0, 0}, {50, 0.1, 0}, {50, 0.2, 0},
                             {0, 0, 0},  {0, 0.1, 0},  {0, 0.2, 0}};
  // Each triple's points are 0.1 apart, within eps 0.15, so only its middle point is core. The
  // triple at x 50 comes first and gets 0.
  EXPECT_EQ(pointcloud::density_clusters(two, 0.15, 3), (std::vector<int32_t>{0, 0, 0, 1, 1, 1}));
  std::vector<Vector> nan_point = {{0, 0, 0}, {std::nan(""), 0, 0}, {0.1, 0, 0}};
  // Points 0 and 2 have only each other, and the NaN point joins no neighbourhood, so all three
  // are noise.
  EXPECT_EQ(pointcloud::density_clusters(nan_point, 1.0, 3), (std::vector<int32_t>{-1, -1, -1}));
}

TEST(SegmentGeometry, RectanglesAndDistances) {
  // The rectangle widens the segment's xy shadow by 1 on every side, to x -1..11 and y -1..1.
  auto rect = pointcloud::buffer_rectangle({0, 0, 0}, {10, 0, 5}, 1.0);
  EXPECT_TRUE(pointcloud::inside_rectangle(rect, -0.5, 0.5));  // beyond the start, within c
  EXPECT_TRUE(pointcloud::inside_rectangle(rect, 10.9, -0.9));
  EXPECT_FALSE(pointcloud::inside_rectangle(rect, 5, 1.5));
  // A vertical segment has no xy direction and gives a square reaching 0.5 from (3, 3).
  auto square = pointcloud::buffer_rectangle({3, 3, 0}, {3, 3, 10}, 0.5);  // vertical
  EXPECT_TRUE(pointcloud::inside_rectangle(square, 3.4, 2.6));
  EXPECT_FALSE(pointcloud::inside_rectangle(square, 3.6, 3));
  const Vector d{0, 0, 10};
  // The last argument is d's squared length. The segment's nearest point to (3, 4, 5) is (3, 3,
  // 5), one unit away.
  EXPECT_DOUBLE_EQ(pointcloud::segment_distance_squared({3, 4, 5}, {3, 3, 0}, d, 100), 1.0);
  // Past the end (3, 3, 10) the distance is measured to the end point, so 2 squared gives 4.
  EXPECT_DOUBLE_EQ(pointcloud::segment_distance_squared({3, 3, 12}, {3, 3, 0}, d, 100), 4.0);
  EXPECT_DOUBLE_EQ(pointcloud::segment_distance_squared({1, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0), 1.0);
}

TEST(PointKey, RoundsHalvesAwayAndSaturates) {
  las::Transforms t{{0.01, 100}, {0.5, 0}, {1, 0}};
  // (100.125 - 100) / 0.01 = 12.5 rounds away to 13, -0.25 / 0.5 = -0.5 rounds to -1, and 1e30
  // saturates at INT64_MAX.
  EXPECT_EQ(pointcloud::point_key(100.125, -0.25, 1e30, t),
            (pointcloud::PointKey{13, -1, INT64_MAX}));
  EXPECT_EQ(pointcloud::point_key(std::nan(""), 0, -1e30, t).x, 0);
}

TEST(WireIndex, SegmentsGridAndFirstMatchWins) {
  GeometryList one_vertex = {{{0, 0, 0}}};
  EXPECT_TRUE(pointcloud::build_wire_segments(one_vertex, 1, 0.3).empty());
  GeometryList four = {{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}}};
  EXPECT_EQ(pointcloud::build_wire_segments(four, 1, 0.3).size(), 3u);

  GeometryList line = {{{0, 0, 10}, {10, 0, 10}}};
  // The same line is added twice, with classes 20 and 14 and half width 0.3. The class-20 segments
  // come first, so their class wins.
  auto segments = pointcloud::build_wire_segments(line, 20, 0.3);  // crossarm first
  auto primary = pointcloud::build_wire_segments(line, 14, 0.3);
  segments.insert(segments.end(), primary.begin(), primary.end());
  auto grid = pointcloud::build_wire_grid(segments, 0.6);
  EXPECT_EQ(pointcloud::wire_class_at(grid, segments, {5, 0.1, 10}), 20);
  // A point exactly 0.3 above the line lies on the buffer's border and matches nothing.
  EXPECT_EQ(pointcloud::wire_class_at(grid, segments, {5, 0, 10.3}), std::nullopt);  // exactly c
  EXPECT_EQ(pointcloud::wire_class_at(grid, segments, {10.2, 0, 10}), 20);  // beyond the end
  // A cell size of 0 builds no cells, cell_size falls back to 1.0, and lookups find nothing.
  auto empty = pointcloud::build_wire_grid(segments, 0.0);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(empty.cell_size, 1.0);
  EXPECT_EQ(pointcloud::wire_class_at(empty, segments, {5, 0, 10}), std::nullopt);
}

// Distances of 30 m in every direction, 10 km off the reference in every direction,
// against the library's geodesic distance on the ellipsoid.
TEST(MetricFrame, TensOfMetresRightWithinTenKilometres) {
  PJ_CONTEXT* ctx = proj_context_create();
  PJ* ellipsoid = proj_create(ctx, "+proj=longlat +ellps=WGS84");
  ASSERT_NE(ellipsoid, nullptr);
  const double d = M_PI / 180;
  for (const double lat0 : {0.0, 30.0, 49.6, 60.0, 70.0, -45.0}) {
    // Frames are tried at the equator, at mid and high latitudes and in the south.
    const auto frame = pointcloud::MetricFrame::around(10, lat0);
    // Degrees per metre near the reference, only to place the test points.
    const double per_m_lat = 1 / 111000.0, per_m_lon = per_m_lat / std::cos(lat0 * d);
    double worst = 0;
    for (int i = -1; i <= 1; ++i) {
      for (int j = -1; j <= 1; ++j) {
        // Nine centres are used: the reference and the eight points 10 km off it along x, y or
        // both.
        const Vector a{10 + i * 10000 * per_m_lon, lat0 + j * 10000 * per_m_lat, 0};
        for (int k = 0; k < 16; ++k) {
          // Sixteen directions, 22.5° apart.
          const double angle = k * M_PI / 8;
          const Vector b{a.x + 30 * std::cos(angle) * per_m_lon / std::cos((a.y - lat0) * d),
                         a.y + 30 * std::sin(angle) * per_m_lat, 0};
          const double truth = proj_lp_dist(ellipsoid, proj_coord(a.x * d, a.y * d, 0, 0),
                                            proj_coord(b.x * d, b.y * d, 0, 0));
          const Vector ma = frame.to_metres(a), mb = frame.to_metres(b);
          const double got = std::hypot(mb.x - ma.x, mb.y - ma.y);
          worst = std::max(worst, std::fabs(got - truth));
        }
      }
    }
    EXPECT_LT(worst, 0.001) << "latitude " << lat0;
  }
  proj_destroy(ellipsoid);
  proj_context_destroy(ctx);

  const pointcloud::MetricFrame identity;
  const kelvora::Bounds box{{1, 2, 3}, {4, 5, 6}};
  EXPECT_EQ(identity.to_metres({500000.5, 4000000.25, 7}), (Vector{500000.5, 4000000.25, 7}));
  EXPECT_EQ(identity.file_box(box), box);
}

// The file box of a metric box around the reference holds every point that the
// frame puts into the metric box.
TEST(MetricFrame, FileBoxCoversTheMetricBox) {
  for (const double lat0 : {49.6, -80.0}) {
    const auto frame = pointcloud::MetricFrame::around(-93, lat0);
    // The box is 1.2 m by 12.8 m across, touching the reference, with z from 99 to 111.
    const kelvora::Bounds metric{{-0.7, -0.5, 99}, {0.5, 12.3, 111}};
    const kelvora::Bounds file = frame.file_box(metric);
    // 12.8 m of latitude is about 12.8 / 111000 degrees; the file box may exceed 13 m of it by a
    // tenth at most.
    EXPECT_LT(file.max.y - file.min.y, 13.0 / 111000 * 1.1);  // not much wider than needed
    int inside = 0;
    for (int i = -60; i <= 60; ++i) {
      for (int j = -60; j <= 60; ++j) {
        // A 121 by 121 grid, about 0.028 m apart east-west and 0.22 m north-south, at z 100 within
        // the box's z range.
        const Vector p{-93 + i * 0.25e-6 / std::cos(lat0 * M_PI / 180), lat0 + j * 2e-6, 100};
        if (!metric.contains(frame.to_metres(p))) continue;
        ++inside;
        EXPECT_TRUE(file.contains(p)) << p.x << " " << p.y;
      }
    }
    // At least 100 grid points must fall in the metric box, so the coverage check is not empty.
    EXPECT_GT(inside, 100);
  }
}

}  // namespace
