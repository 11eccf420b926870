/*
 * Rounds a value to the nearest integer, halves away from zero, gives 0 for NaN and refuses
 * results outside the i32 range with an error naming the transform.
 */
#include "las/transform.hpp"

#include <cmath>

#include "kelvora/float_text.hpp"

namespace las {

Result<int32_t> Transform::inverse_outside(double q) const {
  const double r = std::round(q);  // halves away from zero
  if (std::isnan(r)) return 0;
  // Example: 2147483647.5 rounds to 2147483648 and is refused.
  if (r > 2147483647.0 || r < -2147483648.0) {
    return unexpected(las_error("the transform `" + kelvora::display_float(scale) + " * x + " +
                                kelvora::display_float(offset) +
                                "` cannot be inversely applied to " + kelvora::display_float(r)));
  }
  return static_cast<int32_t>(r);
}

}  // namespace las
