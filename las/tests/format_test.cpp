/*
 * Tests the point format table (record lengths, numbers and compression bits), the text of
 * debug_text and format errors, and Transform::inverse. The inverse tests cover rounding, NaN, the
 * i32 limits and agreement with std::round over many generated values. A last test checks that
 * Header::add_point counts a point and widens preset bounds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "las/format.hpp"
#include "las/transform.hpp"

namespace {

TEST(Format, FlagsAndLengthsOfEveryNumber) {
  // Lengths of formats 0 to 10 in order, e.g. format 1 is format 0's 20 bytes plus 8 for GPS time.
  const uint16_t lens[] = {20, 28, 26, 34, 57, 63, 30, 36, 38, 59, 67};
  for (uint8_t n = 0; n <= 10; ++n) {
    auto f = las::Format::from_number(n);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->len(), lens[n]) << int(n);
    EXPECT_EQ(*f->number(), n);
  }
  // 11 is one past the last known format.
  EXPECT_EQ(las::Format::from_number(11).error().message, "invalid point format: point format 11");
}

TEST(Format, CompressionBitsAndDebugText) {
  // 0x86 is 134: format 6 with bit 7 set. 0x46, with bit 6 set instead, also reads as compressed.
  auto f = las::Format::from_byte(0x86);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->is_compressed);
  EXPECT_EQ(*f->to_byte(), 134);
  EXPECT_TRUE(las::Format::from_byte(0x46)->is_compressed);
  EXPECT_EQ(las::debug_text(*las::Format::from_number(6)),
            "Format { has_gps_time: true, has_color: false, is_extended: true, has_waveform: "
            "false, has_nir: false, extra_bytes: 0, is_compressed: false }");
}

TEST(Transform, InverseRoundsHalvesAwayAndRefusesOverflow) {
  // Example: 0.25 over scale 0.5 is 0.5, which rounds away from zero to 1.
  las::Transform t{0.5, 0.0};
  EXPECT_EQ(*t.inverse(0.25), 1);
  EXPECT_EQ(*t.inverse(-0.25), -1);
  las::Transform unit{1.0, 0.0};
  EXPECT_EQ(*unit.inverse(std::nan("")), 0);
  // One past the i32 maximum is refused, while the maximum itself on the next line is accepted.
  EXPECT_EQ(unit.inverse(2147483648.0).error().message,
            "the transform `1 * x + 0` cannot be inversely applied to 2147483648");
  EXPECT_EQ(*unit.inverse(2147483647.0), 2147483647);
}

// The inline rounding must give std::round's answer everywhere, halves, the
// values next to them and the ends of the i32 range included.
TEST(Transform, InverseAgreesWithRoundEverywhere) {
  las::Transform unit{1.0, 0.0};
  std::vector<double> values = {0.5,
                                -0.5,
                                1.5,
                                -1.5,
                                2.5,
                                -2.5,
                                0.49999999999999994,
                                -0.49999999999999994,
                                4503599627370495.5,
                                2147483646.5,
                                2147483646.49,
                                2147483647.4,
                                -2147483647.5,
                                -2147483648.4,
                                -2147483648.5,
                                2147483647.5,
                                1e300,
                                -1e300,
                                std::numeric_limits<double>::infinity()};
  // A fixed-seed linear congruential step makes the values repeatable. Shifting by 30 and dividing
  // by 4 gives quarter steps across about ±2^31, so exact halves and both i32 ends come up often,
  // and the nextafter neighbours probe each side of them.
  uint64_t state = 7;
  for (int i = 0; i < 100000; ++i) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double q = static_cast<double>(static_cast<int64_t>(state) >> 30) / 4.0;
    values.push_back(q);
    values.push_back(std::nextafter(q, 0.0));
    values.push_back(std::nextafter(q, 1e300));
  }
  for (double v : values) {
    const double r = std::round(v);
    auto got = unit.inverse(v);
    // An error is expected exactly when the rounded value leaves the i32 range.
    if (r > 2147483647.0 || r < -2147483648.0) {
      EXPECT_FALSE(got) << v;
    } else {
      ASSERT_TRUE(got) << v;
      EXPECT_EQ(*got, static_cast<int32_t>(r)) << v;
    }
  }
}

}  // namespace

#include "las/header.hpp"
#include "las/point.hpp"

namespace {

// The preset bounds are widened, not replaced, and return number 2 is counted at index 1.
TEST(Header, AddPointCountsAndWidensTheGivenBounds) {
  las::Header h;
  h.bounds = {{0, 0, 0}, {10, 10, 10}};
  las::Point p;
  p.x = 5;
  p.y = 12;
  p.z = -1;
  p.return_number = 2;
  h.add_point(p);
  EXPECT_EQ(h.bounds, (kelvora::Bounds{{0, 0, -1}, {10, 12, 10}}));
  EXPECT_EQ(h.number_of_points, 1u);
  EXPECT_EQ(h.number_of_points_by_return[1], 1u);
}

}  // namespace
