// Decoding chunks ahead on worker threads gives every read exactly what
// decoding in place gives: the same records, the same errors, in file order,
// also for damaged chunks and chunk tables that misstate a chunk's length.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <utility>

#include "header_reader.hpp"
#include "las/laz.hpp"
#include "laz_test_support.hpp"
#include "reader_impl.hpp"

namespace {

using las_test::fixture;

struct Reads {
  std::vector<uint8_t> records;
  std::vector<std::pair<uint64_t, std::string>> errors;  // first point passed over, text
  uint64_t reads = 0;
  uint64_t points = 0;
  uint64_t lost = 0;
  bool operator==(const Reads&) const = default;
};

las::Result<std::unique_ptr<las::Reader>> open_with(std::vector<uint8_t> bytes,
                                                    las::LazReadAhead ahead) {
  auto source = std::make_unique<las::MemorySource>(std::move(bytes));
  auto part = las::read_header_part(*source);
  if (!part) return las::unexpected(part.error());
  return las::make_laz_reader(std::move(source), std::move(*part), ahead);
}

// Reads `limit` times at most (the reader then is dropped half-way).
Reads read_all(las::Reader& r, uint64_t limit = UINT64_MAX) {
  Reads out;
  std::vector<uint8_t> rec(r.header().point_format.len());
  las::Point p;
  for (; out.reads < limit; ++out.reads) {
    // Both ways of reading, alternating, must stay on the same point.
    const uint64_t at = out.points + r.read_loss().points;
    auto got = out.reads % 3 == 0 ? r.read_point(p) : r.read_record(rec.data());
    if (!got) {
      out.errors.emplace_back(at, got.error().message);
      continue;
    }
    if (!*got) break;
    ++out.points;
    if (out.reads % 3 != 0) out.records.insert(out.records.end(), rec.begin(), rec.end());
    if (out.reads % 3 == 0) {
      const double xyz[3] = {p.x, p.y, p.z};
      const auto* b = reinterpret_cast<const uint8_t*>(xyz);
      out.records.insert(out.records.end(), b, b + sizeof xyz);
    }
  }
  out.lost = r.read_loss().points;
  return out;
}

// The chunk table's rows, and a copy of the file with other rows (a new table
// after everything else, the old one left unused).
std::vector<las::ChunkTableEntry> chunk_rows(const std::vector<uint8_t>& file) {
  const auto l = laztest::layout_of(file);
  las::MemorySource s(file);
  EXPECT_TRUE(s.seek(l.table_offset));
  return *las::read_chunk_table(s, l.vlr.variable_chunks(), l.vlr.chunk_size);
}

std::vector<uint8_t> with_rows(const std::vector<uint8_t>& file,
                               const std::vector<las::ChunkTableEntry>& rows) {
  const auto l = laztest::layout_of(file);
  std::vector<uint8_t> out = file;
  const int64_t table_at = static_cast<int64_t>(out.size());
  std::memcpy(out.data() + l.point_offset, &table_at, sizeof table_at);
  const auto table = las::encode_chunk_table(rows, l.vlr.variable_chunks());
  out.insert(out.end(), table.begin(), table.end());
  return out;
}

// File offset where chunk i starts.
uint64_t chunk_start(const std::vector<uint8_t>& file, size_t i) {
  uint64_t at = laztest::layout_of(file).point_offset + 8;
  const auto rows = chunk_rows(file);
  for (size_t k = 0; k < i; ++k) at += rows[k].byte_count;
  return at;
}

std::vector<uint8_t> scrambled(std::vector<uint8_t> file, size_t chunk, uint64_t seed) {
  std::mt19937_64 rng(seed);
  const uint64_t at = chunk_start(file, chunk) + 200 + rng() % 2000;
  for (uint64_t i = at; i < at + 40; ++i) file[i] = static_cast<uint8_t>(rng());
  return file;
}

// Chunk i's row says it ends `by` bytes early (its successor starts early too).
std::vector<uint8_t> shortened(const std::vector<uint8_t>& file, size_t chunk, uint64_t by) {
  auto rows = chunk_rows(file);
  rows[chunk].byte_count -= by;
  return with_rows(file, rows);
}

TEST(LazReadAhead, SameReadsAsDecodingInPlace) {
  // A pointwise file of three fixed chunks and a layered one of many variable chunks.
  const auto autzen = las_test::read_file(fixture("lazperf_autzen_trim.laz"));
  const auto ellipsoid = las_test::read_file(fixture("copcjs_ellipsoid.copc.laz"));
  ASSERT_GE(chunk_rows(ellipsoid).size(), 4u);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    bool expect_errors;
  } cases[] = {
      {"pointwise", autzen, false},
      {"pointwise, middle chunk damaged", scrambled(autzen, 1, 1), true},
      {"pointwise, first chunk shorter than its data", shortened(autzen, 0, 300), true},
      {"pointwise, last chunk one byte short", shortened(autzen, 2, 1), false},
      {"layered", ellipsoid, false},
      {"layered, third chunk damaged", scrambled(ellipsoid, 2, 2), true},
      {"layered, second chunk shorter than its layers", shortened(ellipsoid, 1, 64), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto in_place = open_with(c.bytes, {0, 0});
    auto ahead = open_with(c.bytes, {4, 0});
    ASSERT_TRUE(in_place && ahead) << (in_place ? ahead.error() : in_place.error()).message;
    const Reads want = read_all(**in_place);
    EXPECT_EQ(want.points + want.lost, (*in_place)->header().number_of_points);
    EXPECT_EQ(!want.errors.empty(), c.expect_errors);
    EXPECT_TRUE(read_all(**ahead) == want);
  }
}

TEST(LazReadAhead, ADamagedChunkFailsOnlyItsOwnPoints) {
  const auto bytes = scrambled(las_test::read_file(fixture("lazperf_autzen_trim.laz")), 1, 3);
  auto r = open_with(bytes, {4, 0});
  ASSERT_TRUE(r);
  const Reads reads = read_all(**r);
  // One error passes over the rest of the damaged chunk.
  ASSERT_EQ(reads.errors.size(), 1u);
  EXPECT_GE(reads.errors.front().first, 50000u);
  EXPECT_LT(reads.errors.front().first, 100000u);
  EXPECT_EQ(reads.errors.front().first + reads.lost, 100000u);
  EXPECT_EQ(reads.points + reads.lost, 110000u);
}

TEST(LazReadAhead, ReaderDroppedHalfWayStopsItsWorkers) {
  const auto bytes = las_test::read_file(fixture("copcjs_ellipsoid.copc.laz"));
  for (uint64_t limit : {0, 1, 5000, 30000}) {
    auto r = open_with(bytes, {3, 0});
    ASSERT_TRUE(r);
    EXPECT_EQ(read_all(**r, limit).reads, limit);
  }
}

}  // namespace
