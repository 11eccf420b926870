// Layered LAZ chunks written by other software decode to exactly the records
// an independent decoder reports, chunk by chunk through the chunk table.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "las/io.hpp"
#include "las/laz.hpp"
#include "laz_test_support.hpp"

namespace {

// Holds the results of one decode: a SHA-256 over every decoded record in file order, the count of
// records decoded, and a flag that turns false once any x, y or z falls outside the header's
// bounds widened by one scale step.
struct Decoded {
  std::string sha256;
  uint64_t points = 0;
  bool coordinates_in_bounds = true;
};

// Works from the file's own bytes rather than a Reader. It reads the chunk table at the offset
// stored in the point data, then starts the decompressor afresh on each chunk. If the table or the
// decompressor cannot be made, it returns zero points and an empty hash, so the caller's
// comparisons fail.
Decoded decode_all(const std::string& name) {
  const auto file = las_test::read_file(las_test::fixture(name));
  const auto layout = laztest::layout_of(file);
  las::MemorySource source(file);
  EXPECT_TRUE(source.seek(layout.table_offset));
  auto rows = las::read_chunk_table(source, layout.vlr.variable_chunks(), layout.vlr.chunk_size);
  EXPECT_TRUE(rows) << name;
  auto dec = las::ChunkDecompressor::create(layout.vlr.items);
  EXPECT_TRUE(dec) << name;
  Decoded out;
  if (!rows || !dec) return out;
  EXPECT_EQ((*dec)->record_len(), layout.record_len);
  std::vector<uint8_t> record(layout.record_len);
  las_test::Sha256 sha;
  // The point data begins with the 8-byte chunk table offset, so the first chunk starts 8 bytes
  // later.
  uint64_t chunk_start = layout.point_offset + 8;
  uint64_t left = layout.points;
  for (const auto& row : *rows) {
    EXPECT_TRUE(source.seek(chunk_start));
    auto started = (*dec)->start_chunk(source);
    EXPECT_TRUE(started) << name << ": " << started.error().message;
    // A row may list more points than the header has left; the count is capped there, e.g. 300
    // left and a row of 500 reads 300.
    const uint64_t n = std::min<uint64_t>(row.point_count, left);
    for (uint64_t i = 0; i < n; ++i) {
      auto r = (*dec)->decompress(record.data());
      EXPECT_TRUE(r) << name << " point " << out.points << ": " << r.error().message;
      // Decoding stops at the first error and leaves sha256 empty, so the hash comparison also
      // fails.
      if (!r) return out;
      sha.update(record.data(), record.size());
      for (int a = 0; a < 3; ++a) {
        // The first three int32 fields are x, y and z; e.g. raw 12345 with scale 0.01 and offset
        // 1000 gives 1123.45.
        const double v = laztest::load<int32_t>(record, 4 * a) * layout.scale[a] + layout.offset[a];
        const double slack = layout.scale[a];
        if (v < layout.min[a] - slack || v > layout.max[a] + slack)
          out.coordinates_in_bounds = false;
      }
      ++out.points;
    }
    left -= n;
    // The seek at the top of the loop places each chunk by the table's byte counts, not by where
    // the decoder stopped.
    chunk_start += row.byte_count;
  }
  out.sha256 = sha.hex();
  return out;
}

TEST(LayeredFixtures, DecodeToTheReferenceRecords) {
  const auto reference = las_test::reference_table();
  for (const char* name : {"laspy_1_4_w_evlr.laz", "laspy_simple.copc.laz",
                           "laspy_simple_with_page.copc.laz", "copcjs_ellipsoid.copc.laz"}) {
    SCOPED_TRACE(name);
    // Throws if the name is missing from the reference table.
    const auto& row = reference.at(name);
    const Decoded d = decode_all(name);
    EXPECT_EQ(std::to_string(d.points), row.points);
    EXPECT_EQ(d.sha256, row.sha256);
  }
}

// The waveform file has no reference decode (the reference decoder fails on
// it): every point must decode and lie inside the header's bounds.
TEST(LayeredFixtures, FormatTenWithWaveformsDecodesInsideItsBounds) {
  const Decoded d = decode_all("laspy_fullwave.laz");
  EXPECT_EQ(d.points, 10750u);
  EXPECT_TRUE(d.coordinates_in_bounds);
}

}  // namespace
