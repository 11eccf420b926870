#pragma once
// Scale and offset between raw 32-bit coordinates and file coordinates.

#include <cstdint>

#include "las/error.hpp"

namespace las {

// std::round(q) into `out` when q lies strictly between -2^31 and 2^31 - 1 (so
// that the rounded value fits), without a library call: the fraction left by
// truncation is exact there. False otherwise, NaN included.
inline bool round_to_int32(double q, int32_t& out) {
  if (!(q > -2147483648.0 && q < 2147483647.0)) return false;
  auto t = static_cast<int32_t>(q);
  const double fraction = q - static_cast<double>(t);
  if (fraction >= 0.5) {
    ++t;
  } else if (fraction <= -0.5) {
    --t;
  }
  out = t;
  return true;
}

struct Transform {
  double scale = 0.001;
  double offset = 0.0;

  double direct(int32_t raw) const { return static_cast<double>(raw) * scale + offset; }
  // round((v - offset) / scale), halves away from zero. A NaN gives 0; a value
  // outside the i32 range fails with "the transform `S * x + O` cannot be
  // inversely applied to R" (display float forms, R the rounded value).
  Result<int32_t> inverse(double v) const {
    int32_t raw;
    if (inverse_within(v, raw)) return raw;
    return inverse_outside((v - offset) / scale);
  }
  // inverse(v) into `raw` when it lies inside the i32 range without touching
  // its ends; false otherwise (NaN included), when inverse(v) decides.
  bool inverse_within(double v, int32_t& raw) const {
    return round_to_int32((v - offset) / scale, raw);
  }

  friend bool operator==(const Transform&, const Transform&) = default;

 private:
  Result<int32_t> inverse_outside(double q) const;
};

struct Transforms {
  Transform x;
  Transform y;
  Transform z;
  friend bool operator==(const Transforms&, const Transforms&) = default;
};

}  // namespace las
