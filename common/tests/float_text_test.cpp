/*
 * A table test that pairs each value with its expected display_float and debug_float texts.
 */
#include "kelvora/float_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct FloatCase {
  double value;
  const char* display;
  const char* debug;
};

TEST(FloatText, DisplayAndDebugForms) {
  const double inf = std::numeric_limits<double>::infinity();
  // The cases sit on both sides of debug_float's 1e16 and 1e-4 limits, and include signed zero and
  // the non-finite values.
  const FloatCase cases[] = {
      {2.0, "2", "2.0"},
      {0.5, "0.5", "0.5"},
      {-1.0, "-1", "-1.0"},
      {1e21, "1000000000000000000000", "1e21"},
      {1e-7, "0.0000001", "1e-7"},
      {1e16, "10000000000000000", "1e16"},
      {1.5e-5, "0.000015", "1.5e-5"},
      {-2.5e20, "-250000000000000000000", "-2.5e20"},
      {std::nan(""), "NaN", "NaN"},
      {inf, "inf", "inf"},
      {-inf, "-inf", "-inf"},
      {0.0, "0", "0.0"},
      {-0.0, "-0", "-0.0"},
      {1e-4, "0.0001", "0.0001"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
  };
  for (const auto& c : cases) {
    // Each failing check prints the other form of the text, which identifies the case.
    EXPECT_EQ(kelvora::display_float(c.value), c.display) << c.debug;
    EXPECT_EQ(kelvora::debug_float(c.value), c.debug) << c.display;
  }
}

}  // namespace
