// Packed point records: decoding every format, encoding with the legacy to
// extended mapping, and coordinates that never wrap.
#include <gtest/gtest.h>

#include <cmath>

#include "las/point.hpp"

namespace {

// Sets every field, including all the optional ones, so each test clears what its format lacks.
// The return is 2 of 3 and the scan angle is -12.
las::Point sample_point() {
  las::Point p;
  p.x = 12.345;
  p.y = -6.789;
  p.z = 100.5;
  p.intensity = 777;
  p.return_number = 2;
  p.number_of_returns = 3;
  p.scan_direction = true;
  p.is_edge_of_flight_line = true;
  p.classification = 5;
  p.is_key_point = true;
  p.scan_angle = -12;
  p.user_data = 9;
  p.point_source_id = 4242;
  p.gps_time = 123456.789;
  p.color = las::Color{1, 2, 3};
  p.nir = 4;
  p.waveform = las::Waveform{1, 2, 3, 4.5f, 5.5f, 6.5f, 7.5f};
  p.extra_bytes = {7, 8};
  return p;
}

// For formats 0 to 10, each with 2 extra bytes, encode then decode must return the same point. At
// scale 0.001 with offset 0, x 12.345 is stored as raw 12345.
TEST(Point, EveryFormatRoundTrips) {
  las::Transforms t{{0.001, 0}, {0.001, 0}, {0.001, 0}};
  for (uint8_t n = 0; n <= 10; ++n) {
    SCOPED_TRACE(int(n));
    las::Format f = *las::Format::from_number(n);
    f.extra_bytes = 2;
    las::Point p = sample_point();
    // Decoding leaves empty any field the format lacks, so the expected point drops those fields
    // too, or the equality check below would fail.
    if (!f.has_gps_time) p.gps_time.reset();
    if (!f.has_color) p.color.reset();
    if (!f.has_nir) p.nir.reset();
    if (!f.has_waveform) p.waveform.reset();
    // len() is the full record length, extra bytes included.
    std::vector<uint8_t> rec(f.len());
    ASSERT_TRUE(las::encode_point(p, f, t, rec.data()));
    las::Point back;
    las::decode_point(rec.data(), f, t, back);
    EXPECT_EQ(back, p);
    EXPECT_EQ(las::read_raw_xyz(rec.data()).x, 12345);
  }
}

// Class 12 in a legacy format decodes with the overlap flag set and the class kept at 12.
// Re-encoded as format 6, the overlap becomes a flag and the class is written as 0.
TEST(Point, LegacyPointsMapToTheExtendedForm) {
  las::Transforms t;
  las::Format legacy = *las::Format::from_number(1);
  std::vector<uint8_t> rec(legacy.len());
  las::Point p = sample_point();
  p.color.reset();
  p.nir.reset();
  p.waveform.reset();
  p.extra_bytes.clear();
  p.classification = 12;
  p.is_synthetic = true;
  p.is_withheld = true;
  ASSERT_TRUE(las::encode_point(p, legacy, t, rec.data()));
  las::Point decoded;
  las::decode_point(rec.data(), legacy, t, decoded);
  EXPECT_TRUE(decoded.is_overlap);
  EXPECT_EQ(decoded.classification, 12);

  las::Format extended = *las::Format::from_number(6);
  std::vector<uint8_t> out(extended.len());
  ASSERT_TRUE(las::encode_point(decoded, extended, t, out.data()));
  // Return number in the low nibble and number of returns in the high nibble: 2 | 3 << 4 = 0x32.
  EXPECT_EQ(out[14], 2 | (3 << 4));
  EXPECT_EQ(out[15], 0x01 | 0x02 | 0x04 | 0x08 | 0x40 | 0x80);
  EXPECT_EQ(out[16], 0);                              // the overlap class became the flag
  EXPECT_EQ(int16_t(out[18] | out[19] << 8), -2000);  // -12 degrees in 0.006 steps
  las::Point back;
  las::decode_point(out.data(), extended, t, back);
  EXPECT_TRUE(back.is_overlap);
  // Stored in 0.006-degree steps, -2000 × 0.006 gives back -12 up to float rounding.
  EXPECT_NEAR(back.scan_angle, -12.0f, 1e-4);
  EXPECT_EQ(back.gps_time, p.gps_time);
}

// At x scale 0.5, x 0.25 is 0.5 raw units and rounds away from zero to 1, and y -2.5 at scale 1
// rounds to -3. A z of 3e9 lies past the int32 range, so encoding fails instead of wrapping.
TEST(Point, CoordinatesRoundHalvesAwayAndNeverWrap) {
  las::Transforms t{{0.5, 0}, {1, 0}, {1, 0}};
  las::Format f = *las::Format::from_number(0);
  std::vector<uint8_t> rec(f.len());
  las::Point p;
  p.x = 0.25;  // 0.5 raw units -> 1
  p.y = -2.5;  // -> -3
  ASSERT_TRUE(las::encode_point(p, f, t, rec.data()));
  EXPECT_EQ(las::read_raw_xyz(rec.data()).x, 1);
  EXPECT_EQ(las::read_raw_xyz(rec.data()).y, -3);
  p.z = 3e9;
  auto r = las::encode_point(p, f, t, rec.data());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message,
            "the transform `1 * x + 0` cannot be inversely applied to 3000000000");
  p.z = 0;
  p.return_number = 8;  // three bits in legacy formats
  // Return number 8 needs four bits, so encoding in format 0 fails.
  EXPECT_FALSE(las::encode_point(p, f, t, rec.data()));
}

}  // namespace
