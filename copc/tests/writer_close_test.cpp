/*
 * Checks closing and releasing a COPC writer by writing small files to temporary paths and reading
 * the bytes back with the fixture's read_written. Each test opens a writer through open_writer and
 * adds points, either one at a time or through write_points. It then closes or releases the writer
 * and compares header fields, COPC info, hierarchy entries, the chunk table and decoded records
 * with values worked out from the input box and points. A second close leaves the file bytes as
 * they were, a close with no points leaves the file as created, and an abandoned stream leaves the
 * file unfinished.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

#include "writer_fixture.hpp"

namespace {

using copc::CopcErrorKind;
using namespace copc_test;

// On failure the error text goes into a non-fatal expectation and null comes back; on success
// ownership of the writer moves to the caller.
std::unique_ptr<copc::CopcWriter> open_writer(const TempFile& f, las::Header h) {
  auto w = copc::create_writer(create_file(f), std::move(h));
  EXPECT_TRUE(w) << copc::to_string(w.error());
  return w ? std::move(*w) : nullptr;
}

TEST(CloseWriter, SinglePointFile) {
  TempFile f("single");
  // Box x 0..10, y 0..20, z 0..5: the largest extent is 20, so the root cube has halfsize 10 and
  // centre x 5, as checked below.
  auto w = open_writer(f, make_header(6, {{0, 0, 0}, {10, 20, 5}}));
  const las::Format fmt = w->header.point_format;
  // With the header's 0.001 scale and zero offset, x 1.2344 encodes to 1234.4 and is stored as the
  // integer 1234, checked at the end.
  ASSERT_TRUE(copc::add_point_greedy(*w, make_point(fmt, 1.2344, 2, 3, 42.5)));
  ASSERT_TRUE(copc::close_writer(*w));
  const auto b = f.bytes();
  auto file = read_written(b);

  // 134 is the format byte ConvertsPointFormats also expects for an input of format 6.
  EXPECT_EQ(b[104], 134);
  EXPECT_EQ(file.number_of_vlrs, 2u);
  // 683 = 375 header bytes + 214 for the COPC VLR + 54 + 40 for the LAZ VLR, the sum
  // ConvertsPointFormats checks for format 6.
  EXPECT_EQ(file.offset_to_point_data, 683u);
  EXPECT_EQ(file.header.number_of_points, 1u);
  EXPECT_EQ(read_at<uint32_t>(b, 107), 1u);
  EXPECT_EQ(read_at<uint64_t>(b, 255), 1u);  // one first return
  ASSERT_EQ(file.entries.size(), 1u);
  EXPECT_EQ(file.entries[0].key, (copc::VoxelKey{0, 0, 0, 0}));
  // The only chunk begins 8 bytes after the point data start, past the 8-byte chunk table offset
  // stored at 683.
  EXPECT_EQ(file.entries[0].offset, 691u);
  EXPECT_EQ(file.entries[0].point_count, 1);
  EXPECT_EQ(file.info.gpstime_minimum, 42.5);
  EXPECT_EQ(file.info.gpstime_maximum, 42.5);
  // 32 bytes hold exactly one hierarchy entry, the stride read_written steps by.
  EXPECT_EQ(file.info.root_hier_size, 32u);
  EXPECT_EQ(file.info.center_x, 5);
  EXPECT_EQ(file.info.halfsize, 10);
  // The root spacing is the cube side over 147 cells: side 20 gives 20/147.
  EXPECT_EQ(file.info.spacing, 20.0 / 147);

  // Chunk, chunk table, hierarchy EVLR, in that order without gaps.
  const auto table_at = read_at<int64_t>(b, 683);
  // The stored chunk table offset points right after the single chunk.
  EXPECT_EQ(static_cast<uint64_t>(table_at), 691u + file.entries[0].byte_size);
  ASSERT_EQ(file.chunk_table.size(), 1u);
  EXPECT_EQ(file.chunk_table[0].point_count, 1u);
  EXPECT_EQ(file.chunk_table[0].byte_count, static_cast<uint64_t>(file.entries[0].byte_size));
  EXPECT_EQ(file.number_of_evlrs, 1u);
  // The hierarchy data starts 60 bytes into its EVLR, past the EVLR header.
  EXPECT_EQ(file.info.root_hier_offset, file.start_of_first_evlr + 60);
  // The file ends after one 60-byte EVLR header and one 32-byte entry, as no EVLRs were kept here.
  EXPECT_EQ(b.size(), file.start_of_first_evlr + 60 + 32);
  // The EVLR's user id starts 2 bytes into its header and must begin with copc.
  EXPECT_EQ(std::string(b.begin() + static_cast<std::ptrdiff_t>(file.start_of_first_evlr) + 2,
                        b.begin() + static_cast<std::ptrdiff_t>(file.start_of_first_evlr) + 6),
            "copc");

  // Bounds widened to the point and snapped outward to the 0.001 grid.
  EXPECT_EQ(file.header.bounds.min.x, 0);
  EXPECT_EQ(file.header.bounds.max.y, 20);
  // A format 6 record without extra bytes is 30 bytes long, as ConvertsPointFormats also expects.
  ASSERT_EQ(file.chunk_records[0].size(), 30u);
  EXPECT_EQ(las::read_raw_xyz(file.chunk_records[0].data()).x, 1234);
}

// The second close must fail with WriterClosed, and neither that call nor releasing the writer
// afterwards may change a byte.
TEST(CloseWriter, TwiceGivesWriterClosedAndWritesNothing) {
  TempFile f("twice");
  auto w = open_writer(f, make_header(6, {{0, 0, 0}, {10, 20, 5}}));
  ASSERT_TRUE(copc::add_point_greedy(*w, make_point(w->header.point_format, 1, 2, 3)));
  ASSERT_TRUE(copc::close_writer(*w));
  const auto before = f.bytes();
  auto again = copc::close_writer(*w);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().kind, CopcErrorKind::WriterClosed);
  w.reset();
  EXPECT_EQ(f.bytes(), before);
}

// A close with no points fails with NoPointsAdded and leaves the writer open, so the file keeps
// everything written at creation: the zeroed 160-byte COPC info placeholder at 429 and the -1
// chunk table placeholder.
TEST(CloseWriter, WithoutPointsLeavesTheCreatedFile) {
  TempFile f("empty");
  auto w = open_writer(f, make_header(7, {{0, 0, 0}, {10, 20, 5}}));
  const auto created = f.bytes();
  auto r = copc::close_writer(*w);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, CopcErrorKind::NoPointsAdded);
  EXPECT_EQ(copc::to_string(r.error()), "There are no points added to this file");
  EXPECT_FALSE(w->is_closed);
  w.reset();  // releasing tries once more and ignores the outcome
  const auto b = f.bytes();
  EXPECT_EQ(b, created);
  EXPECT_EQ(read_at<uint64_t>(b, 247), 0u);
  EXPECT_EQ(std::vector<uint8_t>(b.begin() + 429, b.begin() + 589), std::vector<uint8_t>(160, 0));
  // Offset 96 holds the point data start; the 8 bytes there still read -1, so no chunk table
  // offset was filled in.
  EXPECT_EQ(read_at<int64_t>(b, read_at<uint32_t>(b, 96)), -1);
}

// EVLRs kept from the input header are written after the hierarchy EVLR.
TEST(CloseWriter, KeptEvlrsFollowTheHierarchy) {
  TempFile f("evlrs");
  las::Header h = make_header(6, {{0, 0, 0}, {10, 20, 5}});
  h.evlrs = {las::Vlr{"mine", 5, "kept", {1, 2, 3}}};
  auto w = open_writer(f, h);
  ASSERT_TRUE(copc::add_point_greedy(*w, make_point(w->header.point_format, 1, 2, 3)));
  ASSERT_TRUE(copc::close_writer(*w));
  const auto b = f.bytes();
  auto file = read_written(b);
  EXPECT_EQ(file.number_of_evlrs, 2u);
  // The kept record starts after the 60-byte hierarchy EVLR header and its single 32-byte entry.
  const size_t kept_at = file.start_of_first_evlr + 60 + 32;
  EXPECT_EQ(std::string(b.begin() + static_cast<std::ptrdiff_t>(kept_at) + 2,
                        b.begin() + static_cast<std::ptrdiff_t>(kept_at) + 6),
            "mine");
  // The kept record ends the file: its 60-byte header plus the 3 data bytes.
  EXPECT_EQ(b.size(), kept_at + 60 + 3);
}

// Makes n points from a fixed seed, so equal seeds give equal lists. Coordinates are rounded to
// hundredths so they sit on a 0.01 grid; gps time, intensity and extra bytes follow the index, so
// points can be told apart even when their coordinates match.
std::vector<las::Point> random_points(const las::Format& fmt, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> xy(0, 1000), z(0, 40);
  std::vector<las::Point> out;
  for (size_t i = 0; i < n; ++i) {
    las::Point p = make_point(fmt, std::round(xy(rng) * 100) / 100, std::round(xy(rng) * 100) / 100,
                              std::round(z(rng) * 100) / 100, static_cast<double>(i) * 0.5);
    p.intensity = static_cast<uint16_t>(i);
    // Return numbers cycle through 1, 2 and 3 out of three returns.
    p.return_number = static_cast<uint8_t>(1 + i % 3);
    p.number_of_returns = 3;
    for (size_t k = 0; k < p.extra_bytes.size(); ++k)
      p.extra_bytes[k] = static_cast<uint8_t>(i + k);
    out.push_back(p);
  }
  return out;
}

using PointKey = std::tuple<int32_t, int32_t, int32_t, uint16_t, double, std::vector<uint8_t>>;

// Compares points by the integers their coordinates encode to under the transforms, plus
// intensity, gps time and extra bytes, so decoded points compare equal to the placed ones; a
// missing gps time counts as 0.
PointKey key_of(const las::Point& p, const las::Transforms& t) {
  return {*t.x.inverse(p.x), *t.y.inverse(p.y),      *t.z.inverse(p.z),
          p.intensity,       p.gps_time.value_or(0), p.extra_bytes};
}

// Every point comes back exactly once, each inside the cube of its node.
TEST(CloseWriter, MultiLevelFilesHoldEveryPointInItsNode) {
  struct Case {
    uint8_t format;
    uint16_t extra;
    uint64_t limit;
  };
  // Each case sets the point format, the extra bytes per point and the writer's buffer limit; the
  // format number also seeds the points.
  const Case cases[] = {{6, 0, 0}, {7, 0, 1000000}, {8, 3, 1024 * 1024}};
  for (const Case& c : cases) {
    TempFile f("multi");
    las::Header h = make_header(c.format, {{0, 0, 0}, {1000, 1000, 40}}, c.extra);
    // A 0.01 scale matches the rounding in random_points, so every coordinate encodes exactly.
    h.transforms = las::Transforms{{0.01, 0}, {0.01, 0}, {0.01, 0}};
    auto w = open_writer(f, h);
    w->buffer_limit = c.limit;
    const auto points = random_points(w->header.point_format, 60000, c.format);
    ListStream stream(points);
    // The file is read back right after write_points while the writer is still held, so
    // write_points must have finished the file.
    ASSERT_TRUE(copc::write_points(*w, stream, points.size()));
    const auto file = read_written(f.bytes());
    EXPECT_EQ(file.header.number_of_points, points.size());
    EXPECT_EQ(file.chunk_table.size(), file.entries.size());

    std::vector<PointKey> want, got;
    for (const auto& p : points) want.push_back(key_of(p, h.transforms));
    // On each axis the root cube spans side = 2·halfsize from centre − halfsize; a node at level L
    // has side side/2^L and lies at min + index·s.
    const double side = 2 * file.info.halfsize;
    const double min_x = file.info.center_x - file.info.halfsize;
    const double min_y = file.info.center_y - file.info.halfsize;
    const double min_z = file.info.center_z - file.info.halfsize;
    int max_level = 0;
    for (const auto& [k, node_points] : points_by_node(file)) {
      const auto [level, x, y, z] = k;
      max_level = std::max(max_level, level);
      // With a side of 1000 at level 2, s is 250, and x index 3 covers min + 750 to min + 1000.
      const double s = side / (1 << level);
      // Decoded coordinates may differ from the placed ones by the rounding of
      // the 0.01 grid.
      const double tol = 0.005;
      for (const auto& p : node_points) {
        EXPECT_TRUE(p.x >= x * s + min_x - tol && p.x <= (x + 1) * s + min_x + tol);
        EXPECT_TRUE(p.y >= y * s + min_y - tol && p.y <= (y + 1) * s + min_y + tol);
        EXPECT_TRUE(p.z >= z * s + min_z - tol && p.z <= (z + 1) * s + min_z + tol);
        got.push_back(key_of(p, h.transforms));
      }
    }
    // The points must spread over at least three levels, so nodes below the root are used.
    EXPECT_GE(max_level, 2);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    // Equal sorted key lists show that each placed point came back once and nothing else was
    // added.
    EXPECT_TRUE(want == got) << int(c.format);
    int64_t sum = 0;
    for (size_t i = 0; i < file.entries.size(); ++i) {
      // No entry may be empty, and entry i and chunk table row i must describe the same chunk.
      EXPECT_GE(file.entries[i].point_count, 1);
      EXPECT_EQ(file.chunk_table[i].point_count,
                static_cast<uint64_t>(file.entries[i].point_count));
      sum += file.entries[i].point_count;
    }
    EXPECT_EQ(static_cast<uint64_t>(sum), points.size());
  }
}

// The same seeded points go into two files. One writer is closed explicitly and the other is only
// released at the end of its loop turn. Byte-identical files show that releasing finishes a file
// the same way closing does.
TEST(DropWriter, ReleasingAnOpenWriterFinishesTheFile) {
  TempFile closed("closed"), released("released");
  const las::Header h = make_header(6, {{0, 0, 0}, {1000, 1000, 40}});
  for (const TempFile* f : {&closed, &released}) {
    auto w = open_writer(*f, h);
    for (const auto& p : random_points(w->header.point_format, 20000, 9)) {
      ASSERT_TRUE(copc::add_point_stochastic(*w, p, 2));
    }
    if (f == &closed) {
      ASSERT_TRUE(copc::close_writer(*w));
    }
  }
  EXPECT_EQ(read_written(released.bytes()).header.number_of_points, 20000u);
  EXPECT_TRUE(closed.bytes() == released.bytes());
}

// A stream given up by its owner: the file is left as it was when the stream
// ended, also once the writer is released, whatever chunks were under way.
TEST(DropWriter, AnAbandonedStreamLeavesTheFileUnfinished) {
  // Hands over 40000 of the points and then reports itself abandoned.
  class Abandoning final : public copc::PointStream {
   public:
    explicit Abandoning(std::vector<las::Point> points) : list_(std::move(points)) {}
    bool next(las::Point& p) override {
      // Checking the count before delegating hands over exactly 40000 points.
      if (list_.taken() == 40000) return false;
      return list_.next(p);
    }
    // True only once the 40000th point has been taken.
    bool abandoned() const override { return list_.taken() == 40000; }

   private:
    ListStream list_;
  };
  TempFile f("abandoned");
  {
    auto w = open_writer(f, make_header(6, {{0, 0, 0}, {1000, 1000, 40}}));
    w->buffer_limit = 256 * 1024;  // chunks are written while the points come
    Abandoning stream(random_points(w->header.point_format, 60000, 6));
    // write_points still reports success, and the writer ends up closed.
    ASSERT_TRUE(copc::write_points(*w, stream, 60000));
    EXPECT_TRUE(w->is_closed);
  }
  const auto b = f.bytes();
  const auto file = read_written(b);
  EXPECT_EQ(read_at<int64_t>(b, file.offset_to_point_data), -1);  // no chunk table
  EXPECT_EQ(file.info.root_hier_offset, 0u);                      // no hierarchy
  EXPECT_GT(b.size(), file.offset_to_point_data + 8u);            // but chunks written
}

}  // namespace
