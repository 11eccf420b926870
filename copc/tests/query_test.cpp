/*
 * Tests query_points and next_point on small COPC files built in memory. make_tree writes chunks
 * for five nodes plus one empty linking node, and each point carries its node's number as
 * intensity, so a result shows which nodes were read and in what order. run and selected_nodes
 * open the bytes, run one query, and collect either its points or its selected nodes. The cases
 * cover level and resolution selection, boxes against node cubes and raw coordinates, rejected
 * arguments, empty trees, extreme keys and broken chunks. They also check that an iterator reports
 * the end, not an error, after it finishes or fails.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

#include "copc/reader.hpp"
#include "copc_test_file.hpp"

namespace copc::test {
namespace {

// Root cube [-10, 10]; raw units of 0.01. Each node's points carry its number
// as intensity so that tests can tell which nodes were read.
struct Tree {
  std::vector<uint8_t> bytes;
  std::vector<Entry> entries;
};

constexpr VoxelKey kRootKey{0, 0, 0, 0};
constexpr VoxelKey kLow{1, 0, 0, 0};     // [-10, 0]^3
constexpr VoxelKey kHigh{1, 1, 1, 1};    // [0, 10]^3, no points of its own
constexpr VoxelKey kDeep{2, 3, 3, 3};    // [5, 10]^3
constexpr VoxelKey kOrphan{2, 0, 0, 3};  // parent (1, 0, 0, 1) is absent
constexpr VoxelKey kLevel2{2, 1, 1, 1};  // [-5, 0]^3 under kLow

// Levels passes a changed spacing through info; the chunks stay the same.
Tree make_tree(CopcInfo info = test_info()) {
  TestCopcFile f = copc_file();
  Tree t;
  // Chunks are written in an order unlike the walk's so that sorting shows.
  t.entries.push_back(
      f.add_chunk(kDeep, {raw_point(700, 700, 700, 3), raw_point(800, 800, 800, 3)}));
  // Intensities by node: kDeep 3, root 1, kLow 2, orphan 9, kLevel2 4; kLevel2's parent is kLow.
  t.entries.push_back(f.add_chunk(
      kRootKey, {raw_point(0, 0, 0, 1), raw_point(-900, 900, 0, 1), raw_point(100, 100, 100, 1)}));
  t.entries.push_back(f.add_chunk(kLow, {raw_point(-500, -500, -500, 2)}));
  t.entries.push_back(f.add_chunk(kOrphan, {raw_point(-900, -900, 900, 9)}));
  t.entries.push_back(f.add_chunk(kLevel2, {raw_point(-300, -300, -300, 4)}));
  // kHigh is kDeep's parent; this entry has no points or bytes and only lets the walk reach kDeep.
  t.entries.push_back(Entry{kHigh, 0, 0, 0});
  finish_copc(f, info, t.entries);
  t.bytes = f.bytes();
  return t;
}

std::vector<int> intensities(const std::vector<las::Point>& points) {
  std::vector<int> out;
  for (const auto& p : points) out.push_back(p.intensity);
  return out;
}

// EXPECT rather than ASSERT because the helper returns a value; a failure is recorded and the test
// goes on.
Drained run(const Tree& t, LodSelection lod, BoundsSelection box = BoundsSelection::all()) {
  auto reader = open_bytes(t.bytes);
  EXPECT_TRUE(reader) << text(reader.error());
  auto it = query_points(*reader, lod, box);
  EXPECT_TRUE(it) << text(it.error());
  return drain(*it);
}

TEST(Query, AllReadsChunksInFileOrder) {
  Tree t = make_tree();
  auto reader = open_bytes(t.bytes);
  ASSERT_TRUE(reader);
  auto it = query_points(*reader, LodSelection::all(), BoundsSelection::all());
  ASSERT_TRUE(it);
  EXPECT_EQ(it->total_points_left(), 2 + 3 + 1 + 1);  // the orphan is never reached
  auto d = drain(*it);
  EXPECT_FALSE(d.error);
  // File order: kDeep, root, kLow, kLevel2; the orphan's 9 never appears.
  EXPECT_EQ(intensities(d.points), (std::vector<int>{3, 3, 1, 1, 1, 2, 4}));
  // The fourth point is the root's raw (-900, 900), which scale 0.01 turns into (-9, 9).
  EXPECT_DOUBLE_EQ(d.points[3].x, -9.0);
  EXPECT_DOUBLE_EQ(d.points[3].y, 9.0);
  // After the end, next_point keeps returning an empty value rather than an error.
  auto after = next_point(*it);
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->has_value());
}

struct LevelCase {
  const char* name;
  LodSelection lod;
  double spacing;
  std::vector<int> want;  // intensities
};

// Lets gtest show a case by its name.
void PrintTo(const LevelCase& c, std::ostream* os) {
  *os << c.name;
}

class Levels : public testing::TestWithParam<LevelCase> {};

TEST_P(Levels, Case) {
  CopcInfo info = test_info();
  info.spacing = GetParam().spacing;
  auto d = run(make_tree(info), GetParam().lod);
  EXPECT_FALSE(d.error);
  EXPECT_EQ(intensities(d.points), GetParam().want);
}

// The expected lists fit the spacing halving per level until it is at most the resolution: 1/3
// reaches level 2 (1/4), 0.5 stops at level 1, 1 stays at level 0. by_level_min_max(1, 1) selects
// nothing while (0, 2) stops before level 2. Zero or negative spacing keeps only level 0.
INSTANTIATE_TEST_SUITE_P(
    Query, Levels,
    testing::Values(
        LevelCase{"Level0", LodSelection::by_level(0), 1, {1, 1, 1}},
        LevelCase{"Level2", LodSelection::by_level(2), 1, {3, 3, 4}},
        LevelCase{"MinMaxEmpty", LodSelection::by_level_min_max(1, 1), 1, {}},
        LevelCase{"MinMax0To2", LodSelection::by_level_min_max(0, 2), 1, {1, 1, 1, 2}},
        LevelCase{"ResolutionEqualsSpacing", LodSelection::by_resolution(1), 1, {1, 1, 1}},
        LevelCase{"ResolutionThirdOfSpacing",
                  LodSelection::by_resolution(1.0 / 3),
                  1,
                  {3, 3, 1, 1, 1, 2, 4}},
        LevelCase{"ResolutionHalfOfSpacing", LodSelection::by_resolution(0.5), 1, {1, 1, 1, 2}},
        LevelCase{"SpacingZero", LodSelection::by_resolution(0.001), 0, {1, 1, 1}},
        LevelCase{"SpacingNegative", LodSelection::by_resolution(0.001), -4, {1, 1, 1}},
        LevelCase{"HugeSpacingSaturates",
                  LodSelection::by_resolution(1e-300),
                  1e300,
                  {3, 3, 1, 1, 1, 2, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Query, ResolutionMustBePositiveAndNormal) {
  Tree t = make_tree();
  auto reader = open_bytes(t.bytes);
  ASSERT_TRUE(reader);
  // denorm_min has no expected text, so only its error kind is checked.
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"},
      {-2.5, "-2.5"},
      {std::numeric_limits<double>::denorm_min(), nullptr},
      {std::numeric_limits<double>::infinity(), "inf"},
      {std::numeric_limits<double>::quiet_NaN(), "NaN"},
  };
  for (const auto& [r, shown] : cases) {
    auto it = query_points(*reader, LodSelection::by_resolution(r), BoundsSelection::all());
    ASSERT_FALSE(it) << r;
    EXPECT_EQ(it.error().kind, CopcErrorKind::InvalidResolution);
    if (shown) {
      EXPECT_EQ(text(it.error()), std::string("The requested error is not possible: ") + shown);
    }
  }
}

Bounds box(double x0, double y0, double z0, double x1, double y1, double z1) {
  return Bounds{{x0, y0, z0}, {x1, y1, z1}};
}

// Each node is coded as level * 10 + x: root 0, kLow 10, kLevel2 21, kDeep 23, distinct in this
// tree. Only the selected nodes are read, not their points.
std::set<int> selected_nodes(const Tree& t, const Bounds& b) {
  auto reader = open_bytes(t.bytes);
  EXPECT_TRUE(reader);
  auto it = query_points(*reader, LodSelection::all(), BoundsSelection::within(b));
  EXPECT_TRUE(it) << text(it.error());
  std::set<int> levels_and_x;
  for (const auto& n : it->nodes()) levels_and_x.insert(n.entry.key.level * 10 + n.entry.key.x);
  return levels_and_x;
}

TEST(Query, BoxSelectsNodesOnClosedIntervals) {
  Tree t = make_tree();
  // Touching kDeep's cube only at its face x = 5 still selects it.
  EXPECT_EQ(selected_nodes(t, box(4, 6, 6, 5, 7, 7)), (std::set<int>{0, 23}));
  // Inside kLow only, beyond kLevel2's cube.
  EXPECT_EQ(selected_nodes(t, box(-9, -9, -9, -8, -8, -8)), (std::set<int>{0, 10}));
  // A NaN never separates a box from a cube.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(selected_nodes(t, box(nan, -9, -9, nan, -8, -8)), (std::set<int>{0, 10}));
  // Outside the root cube: nothing.
  EXPECT_TRUE(selected_nodes(t, box(11, 11, 11, 12, 12, 12)).empty());
}

TEST(Query, BoxFiltersRawCoordinatesInclusively) {
  Tree t = make_tree();
  // Root points at raw (0,0,0), (-900,900,0), (100,100,100); box max x at raw 100.
  auto d = run(t, LodSelection::by_level(0), BoundsSelection::within(box(-1, -1, -1, 1, 1, 1)));
  EXPECT_EQ(d.points.size(), 2u);
  // Max x 0.99 is raw 99, so the point at raw 100 drops out.
  d = run(t, LodSelection::by_level(0), BoundsSelection::within(box(-1, -1, -1, 0.99, 1, 1)));
  EXPECT_EQ(d.points.size(), 1u);
  // Half a raw unit outside still rounds onto the point.
  d = run(t, LodSelection::by_level(0), BoundsSelection::within(box(-1, -1, -1, 0.9951, 1, 1)));
  EXPECT_EQ(d.points.size(), 2u);
}

TEST(Query, NanBoxCoordinateFiltersByRawZero) {
  Tree t = make_tree();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // raw_max x = 0: of the root's points only those with raw x <= 0 pass.
  auto d =
      run(t, LodSelection::by_level(0), BoundsSelection::within(box(-10, -10, -10, nan, 10, 10)));
  // Raw (0, 0, 0) and (-900, 900, 0) pass; raw (100, 100, 100) does not.
  EXPECT_EQ(d.points.size(), 2u);
}

TEST(Query, BoxBeyondTheRawRangeFails) {
  Tree t = make_tree();
  auto reader = open_bytes(t.bytes);
  ASSERT_TRUE(reader);
  // 21474836.48 / 0.01 rounds to 2147483648.
  auto it = query_points(*reader, LodSelection::all(),
                         BoundsSelection::within(box(21474836.48, 0, 0, 21474837, 1, 1)));
  // 2147483648 is one past the largest int32, so the raw box cannot be formed and the error is of
  // kind Las.
  ASSERT_FALSE(it);
  EXPECT_EQ(it.error().kind, CopcErrorKind::Las);
  EXPECT_EQ(text(it.error()),
            "the transform `0.01 * x + 0` cannot be inversely applied to 2147483648");
  // The reader serves another query afterwards.
  auto again = query_points(*reader, LodSelection::by_level(0), BoundsSelection::all());
  ASSERT_TRUE(again);
  EXPECT_EQ(drain(*again).points.size(), 3u);
}

TEST(Query, EmptySelectionsEndAtOnce) {
  Tree t = make_tree();
  // No node sits at level 7, so the walk ends without an error.
  auto d = run(t, LodSelection::by_level(7));
  EXPECT_TRUE(d.points.empty());
  EXPECT_FALSE(d.error);

  TestCopcFile f = copc_file();
  // With no entries the file still opens, and the first next_point reports the end.
  finish_copc(f, test_info(), {});
  auto reader = open_bytes(f.bytes());
  ASSERT_TRUE(reader) << text(reader.error());
  auto it = query_points(*reader, LodSelection::all(), BoundsSelection::all());
  ASSERT_TRUE(it);
  EXPECT_EQ(it->total_points_left(), 0);
  auto p = next_point(*it);
  ASSERT_TRUE(p);
  EXPECT_FALSE(p->has_value());
}

// A chain of nodes along the upper x edge down to level 40: children whose
// coordinates no longer fit 32 bits are never formed (the sanitizer build
// catches an overflow).
TEST(Query, DeepestKeysEndTheWalk) {
  TestCopcFile f = copc_file();
  std::vector<Entry> entries;
  for (int32_t level = 0; level <= 40; ++level) {
    // (1 << level) - 1 is the last x at each level and fits int32 up to level 30; from level 31
    // the key is held at the int32 maximum, where a child's 2x or 2x + 1 would not fit.
    const int32_t x = level < 31 ? (int32_t{1} << level) - 1 : std::numeric_limits<int32_t>::max();
    entries.push_back(Entry{{level, x, 0, 0}, 0, 0, 0});
  }
  finish_copc(f, test_info(), entries);
  auto reader = open_bytes(f.bytes());
  ASSERT_TRUE(reader);
  auto it = query_points(*reader, LodSelection::all(), BoundsSelection::all());
  ASSERT_TRUE(it);
  // None of these entries has points, so no node is listed.
  EXPECT_TRUE(it->nodes().empty());
}

TEST(Query, ChunkPastTheEndFailsAtItsFirstPoint) {
  TestCopcFile f = copc_file();
  const Entry root = f.add_chunk(kRootKey, {raw_point(1, 2, 3, 1)});
  // kLow claims 4 points at offset 2^30, far past the file's end.
  finish_copc(f, test_info(), {root, Entry{kLow, 1u << 30, 100, 4}});
  auto reader = open_bytes(f.bytes());
  ASSERT_TRUE(reader);
  auto it = query_points(*reader, LodSelection::all(), BoundsSelection::all());
  ASSERT_TRUE(it);
  auto first = next_point(*it);
  ASSERT_TRUE(first);
  ASSERT_TRUE(first->has_value());
  auto second = next_point(*it);
  // The root's point is delivered first; the failure appears only when kLow's chunk is opened.
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().kind, CopcErrorKind::Laz);
  auto after = next_point(*it);
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->has_value());
}

TEST(Query, GarbledChunkFailsWithLazAndEnds) {
  TestCopcFile f = copc_file();
  const uint64_t at = f.append(std::vector<uint8_t>(64, 0x5A));
  // The entry claims 1000 points in 64 bytes of filler; the draining loop stops at the first
  // error.
  finish_copc(f, test_info(), {Entry{kRootKey, at, 64, 1000}});
  auto reader = open_bytes(f.bytes());
  ASSERT_TRUE(reader);
  auto it = query_points(*reader, LodSelection::all(), BoundsSelection::all());
  ASSERT_TRUE(it);
  auto d = drain(*it);
  ASSERT_TRUE(d.error);
  EXPECT_EQ(d.error->kind, CopcErrorKind::Laz);
  auto after = next_point(*it);
  ASSERT_TRUE(after);
  EXPECT_FALSE(after->has_value());
}

}  // namespace
}  // namespace copc::test
