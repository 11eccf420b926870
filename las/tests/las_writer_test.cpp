// The LAS writer: header counts and bounds come from the points, records and
// EVLRs read back unchanged.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "las/reader.hpp"
#include "las/writer.hpp"
#include "test_support.hpp"

namespace {

std::vector<las::Point> random_points(const las::Format& f, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> raw(-100000, 100000);
  std::vector<las::Point> pts(n);
  for (auto& p : pts) {
    p.x = raw(rng) * 0.01;
    p.y = raw(rng) * 0.01;
    p.z = raw(rng) * 0.001;
    p.intensity = static_cast<uint16_t>(rng());
    p.number_of_returns = 1 + rng() % (f.is_extended ? 15 : 5);
    p.return_number = 1 + rng() % p.number_of_returns;
    p.classification = rng() % (f.is_extended ? 256 : 32);
    if (f.is_extended && p.classification == 12) p.classification = 13;  // the legacy overlap class
    p.is_overlap = f.is_extended ? rng() % 2 : p.classification == 12;
    p.scanner_channel = f.is_extended ? rng() % 4 : 0;
    p.scan_angle = f.is_extended ? static_cast<float>(static_cast<int16_t>(rng()) * 0.006f)
                                 : static_cast<float>(static_cast<int8_t>(rng()));
    p.point_source_id = static_cast<uint16_t>(rng());
    if (f.has_gps_time) p.gps_time = rng() * 1e-3;
    if (f.has_color) p.color = las::Color{uint16_t(rng()), uint16_t(rng()), uint16_t(rng())};
    if (f.has_nir) p.nir = static_cast<uint16_t>(rng());
    p.extra_bytes.resize(f.extra_bytes);
    for (auto& b : p.extra_bytes) b = static_cast<uint8_t>(rng());
  }
  return pts;
}

TEST(LasWriter, WritesWhatTheReaderReadsBack) {
  for (uint8_t format : {0, 3, 6, 7, 8}) {
    SCOPED_TRACE(int(format));
    las::Header h;
    h.version = {1, static_cast<uint8_t>(format >= 6 ? 4 : 2)};
    h.point_format = *las::Format::from_number(format);
    h.point_format.extra_bytes = 3;
    h.transforms = {{0.01, 0}, {0.01, 0}, {0.001, 0}};
    h.vlrs.push_back({"kelvora", 7, "test record", {1, 2, 3}});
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
      ASSERT_TRUE(*(*r)->read_point(p));
      ASSERT_EQ(p, want);
      ASSERT_TRUE(back.bounds.contains({p.x, p.y, p.z}));
    }
    EXPECT_FALSE(*(*r)->read_point(p));
    std::remove(path.c_str());
  }
}

}  // namespace
