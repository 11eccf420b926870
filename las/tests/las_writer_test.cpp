// The LAS writer: header counts and bounds come from the points, records and
// EVLRs read back unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>

#include "las/reader.hpp"
#include "las/writer.hpp"
#include "test_support.hpp"

namespace {

// Builds n seeded, repeatable points that are valid for format f. Coordinates are whole multiples
// of 0.01, and z of 0.001, so they pass the test transforms exactly.
std::vector<las::Point> random_points(const las::Format& f, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> raw(-100000, 100000);
  std::vector<las::Point> pts(n);
  for (auto& p : pts) {
    p.x = raw(rng) * 0.01;
    p.y = raw(rng) * 0.01;
    p.z = raw(rng) * 0.001;
    p.intensity = static_cast<uint16_t>(rng());
    // Returns run 1–15 in extended formats and 1–5 in legacy ones, and return_number never exceeds
    // number_of_returns.
    p.number_of_returns = 1 + rng() % (f.is_extended ? 15 : 5);
    p.return_number = 1 + rng() % p.number_of_returns;
    p.classification = rng() % (f.is_extended ? 256 : 32);
    if (f.is_extended && p.classification == 12) p.classification = 13;  // the legacy overlap class
    // Legacy points get the overlap flag exactly when their class is 12, matching what decoding
    // produces, so read-back points compare equal. Extended points get a random flag, with class
    // 12 avoided.
    p.is_overlap = f.is_extended ? rng() % 2 : p.classification == 12;
    p.scanner_channel = f.is_extended ? rng() % 4 : 0;
    // Extended angles are whole 0.006 steps of a 16-bit value and legacy angles are whole degrees
    // of a signed byte, so both are stored without loss.
    p.scan_angle = f.is_extended ? static_cast<float>(static_cast<int16_t>(rng()) * 0.006f)
                                 : static_cast<float>(static_cast<int8_t>(rng()));
    p.point_source_id = static_cast<uint16_t>(rng());
    if (f.has_gps_time) p.gps_time = rng() * 1e-3;
    if (f.has_color) p.color = las::Color{uint16_t(rng()), uint16_t(rng()), uint16_t(rng())};
    if (f.has_nir) p.nir = static_cast<uint16_t>(rng());
    if (f.has_waveform) {
      // In one case of four the byte offset is shifted left by 35 bits, so offsets beyond 32 bits
      // are covered.
      p.waveform = las::Waveform{uint8_t(rng()),
                                 rng() % 4 ? uint64_t(rng()) : uint64_t(rng()) << 35,
                                 uint32_t(rng()),
                                 float(rng() % 1000),
                                 0.5f,
                                 -1.5f,
                                 float(rng())};
    }
    p.extra_bytes.resize(f.extra_bytes);
    for (auto& b : p.extra_bytes) b = static_cast<uint8_t>(rng());
  }
  return pts;
}

// For formats 0, 3, 6, 7 and 8, writes 3000 random points with 3 extra bytes, one VLR and, for
// 1.4, an EVLR. Reading back, the header count and the by-return sum must equal the points
// written, the records must be unchanged and every point must lie in the header bounds.
TEST(LasWriter, WritesWhatTheReaderReadsBack) {
  for (uint8_t format : {0, 3, 6, 7, 8}) {
    SCOPED_TRACE(int(format));
    las::Header h;
    h.version = {1, static_cast<uint8_t>(format >= 6 ? 4 : 2)};
    h.point_format = *las::Format::from_number(format);
    h.point_format.extra_bytes = 3;
    h.transforms = {{0.01, 0}, {0.01, 0}, {0.001, 0}};
    h.vlrs.push_back({"kelvora", 7, "test record", {1, 2, 3}});
    // 70000 bytes is more than the 65535 a VLR can hold, so only an EVLR carries it.
    if (format >= 6) h.evlrs.push_back({"kelvora", 8, "big", std::vector<uint8_t>(70000, 5)});
    const auto pts = random_points(h.point_format, 3000, format);
    const std::string path = las_test::temp_path("writer.las");
    {
      auto w = las::Writer::create(path, h);
      ASSERT_TRUE(w) << w.error().message;
      for (const auto& p : pts) {
        auto wr = (*w)->write_point(p);
        ASSERT_TRUE(wr) << wr.error().message;
      }
      // close is called explicitly so its result can be checked; the inner block also ends the
      // writer before the file is reopened.
      auto closed = (*w)->close();
      ASSERT_TRUE(closed) << closed.error().message;
    }
    auto source = las::BufferedFileSource::open(path);
    ASSERT_TRUE(source);
    auto r = las::Reader::open(std::move(*source));
    ASSERT_TRUE(r) << r.error().message;
    const las::Header& back = (*r)->header();
    EXPECT_EQ(back.number_of_points, pts.size());
    EXPECT_EQ(back.vlrs, h.vlrs);
    EXPECT_EQ(back.evlrs, h.evlrs);
    uint64_t by_return = 0;
    for (auto c : back.number_of_points_by_return) by_return += c;
    EXPECT_EQ(by_return, pts.size());
    las::Point p;
    for (const auto& want : pts) {
      // The read result holds true when a point was read and false at the end, as the check after
      // the loop shows.
      ASSERT_TRUE(*(*r)->read_point(p));
      ASSERT_EQ(p, want);
      ASSERT_TRUE(back.bounds.contains({p.x, p.y, p.z}));
    }
    EXPECT_FALSE(*(*r)->read_point(p));
    std::remove(path.c_str());
  }
}

// Points written through the LAZ writer (several 50,000-point chunks) read back
// unchanged through the LAZ reader. This only shows the two sides agree; the
// laz-perf cross-check shows they agree with the format.
TEST(LazWriter, RoundTripsEveryPointwiseFormat) {
  // Covers formats 0 to 5 at version 1.3, compressed, with 5 extra bytes in odd formats. Format 3
  // writes 120001 points, which is two full chunks and a partial one of 20001.
  for (uint8_t format = 0; format <= 5; ++format) {
    SCOPED_TRACE(int(format));
    las::Header h;
    h.version = {1, 3};
    h.point_format = *las::Format::from_number(format);
    h.point_format.extra_bytes = format % 2 ? 5 : 0;
    h.point_format.is_compressed = true;
    h.transforms = {{0.01, 0}, {0.01, 0}, {0.001, 0}};
    auto pts = random_points(h.point_format, format == 3 ? 120001 : 20000, 100 + format);
    // Runs of equal and slowly rising values as in real data.
    for (size_t i = 1; i < pts.size(); i += 3) {
      // Every third point's raw x is the previous point's plus 5 steps of 0.01, and it copies that
      // point's time and colour.
      pts[i].x = (std::round(pts[i - 1].x / 0.01) + 5) * 0.01;
      pts[i].gps_time = pts[i - 1].gps_time;
      pts[i].color = pts[i - 1].color;
    }
    const std::string path = las_test::temp_path("writer.laz");
    {
      auto w = las::Writer::create(path, h);
      ASSERT_TRUE(w) << w.error().message;
      for (const auto& p : pts) {
        auto wr = (*w)->write_point(p);
        ASSERT_TRUE(wr) << wr.error().message;
      }
      auto closed = (*w)->close();
      ASSERT_TRUE(closed) << closed.error().message;
    }
    auto source = las::BufferedFileSource::open(path);
    ASSERT_TRUE(source);
    auto r = las::Reader::open(std::move(*source));
    ASSERT_TRUE(r) << r.error().message;
    // A LAZ VLR is present, so the file was written compressed.
    ASSERT_NE((*r)->laz_vlr(), nullptr);
    EXPECT_EQ((*r)->header().number_of_points, pts.size());
    las::Point p;
    for (size_t i = 0; i < pts.size(); ++i) {
      auto got = (*r)->read_point(p);
      // The index in the message points to the first point that fails.
      ASSERT_TRUE(got) << i << ": " << got.error().message;
      ASSERT_TRUE(*got);
      ASSERT_EQ(p, pts[i]) << i;
    }
    EXPECT_FALSE(*(*r)->read_point(p));
    std::remove(path.c_str());
  }
}

}  // namespace
