// COPC files written by other software open, walk and decode as the reference
// reader saw them.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "copc/reader.hpp"

namespace copc {
namespace {

// Fixture paths are built from the KELVORA_FIXTURES_DIR macro supplied to the build.
std::string fixture(const std::string& name) {
  return std::string(KELVORA_FIXTURES_DIR) + "/" + name;
}

// Reads the reference file as JSON Lines, one object per line, skipping blank lines. A missing
// file yields no objects, which the size check in the test then catches.
std::vector<nlohmann::json> references() {
  std::vector<nlohmann::json> out;
  std::ifstream in(fixture("COPC_REFERENCE.jsonl"));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty()) out.push_back(nlohmann::json::parse(line));
  }
  return out;
}

// Wraps errors from opening the file into a CopcError, so that both failure paths share one result
// type.
Result<CopcReader> open_file(const std::string& path) {
  auto source = las::BufferedFileSource::open(path);
  if (!source) return unexpected(CopcError::from(source.error()));
  return open_reader(std::move(*source));
}

TEST(FixtureFiles, MatchTheReferenceReader) {
  const auto refs = references();
  // Exactly three reference records are expected, each naming one fixture file.
  ASSERT_EQ(refs.size(), 3u);
  for (const auto& ref : refs) {
    // Reference paths carry a five-character directory prefix. substr(5) strips it to leave a name
    // under the fixture directory.
    const std::string name = ref["file"].get<std::string>().substr(5);  // "data/..."
    SCOPED_TRACE(name);
    auto reader = open_file(fixture(name));
    ASSERT_TRUE(reader) << to_string(reader.error());

    const CopcInfo& info = reader->copc_info();
    // Info fields are compared exactly. The GPS-time maximum is the second element of the
    // reference's range.
    EXPECT_EQ(info.halfsize, ref["info"]["halfsize"].get<double>());
    EXPECT_EQ(info.spacing, ref["info"]["spacing"].get<double>());
    EXPECT_EQ(info.root_hier_offset, ref["info"]["rootHierarchyOffset"].get<uint64_t>());
    EXPECT_EQ(info.gpstime_maximum, ref["info"]["gpsTimeRange"][1].get<double>());

    // Every node of every page, with the reference's point sum and depth.
    const auto& hier = ref["hierarchy"];
    // Walks the whole hierarchy to compare three things against the reference: its node count, the
    // sum of its point counts, and its deepest level.
    EXPECT_EQ(reader->entry_count(), hier["nodeCount"].get<size_t>());
    int64_t sum = 0;
    int32_t depth = 0;
    for (const auto& [key, entry] : reader->hierarchy()) {
      sum += entry.point_count;
      depth = std::max(depth, key.level);
    }
    EXPECT_EQ(sum, hier["pointSum"].get<int64_t>());
    EXPECT_EQ(depth, hier["maxDepth"].get<int32_t>());
    // The root node has level 0 at 0, 0, 0 and must be present.
    const Entry* root = reader->find_entry(VoxelKey{0, 0, 0, 0});
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->point_count, ref["root"]["pointCount"].get<int32_t>());
    EXPECT_EQ(root->offset, ref["root"]["pointDataOffset"].get<uint64_t>());

    // The root's first points, then a full query that yields every point.
    auto it = query_points(*reader, LodSelection::by_level(0), BoundsSelection::all());
    ASSERT_TRUE(it) << to_string(it.error());
    const auto& tr = reader->header().transforms;
    // Reads only as many level-0 points as the reference lists. Each one is turned back into raw
    // integers with the header's inverse transforms, so no floating-point comparison is needed.
    for (const auto& want : ref["rootFirstRaw"]) {
      auto p = next_point(*it);
      ASSERT_TRUE(p) << to_string(p.error());
      ASSERT_TRUE(p->has_value());
      EXPECT_EQ(*tr.x.inverse((*p)->x), want[0].get<int32_t>());
      EXPECT_EQ(*tr.y.inverse((*p)->y), want[1].get<int32_t>());
      EXPECT_EQ(*tr.z.inverse((*p)->z), want[2].get<int32_t>());
    }
    // This query takes every level and the whole bounds, so its count must equal the header's
    // point count. This next_point overload fills p and returns false at the end.
    auto all = query_points(*reader, LodSelection::all(), BoundsSelection::all());
    ASSERT_TRUE(all);
    las::Point p;
    int64_t count = 0;
    for (;;) {
      auto r = next_point(*all, p);
      ASSERT_TRUE(r) << to_string(r.error());
      if (!*r) break;
      ++count;
    }
    EXPECT_EQ(count, ref["header"]["pointCount"].get<int64_t>());
  }
}

}  // namespace
}  // namespace copc
