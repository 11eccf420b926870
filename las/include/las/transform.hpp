#pragma once
// Scale and offset between raw 32-bit coordinates and file coordinates.

#include <cstdint>

#include "las/error.hpp"

namespace las {

struct Transform {
  double scale = 0.001;
  double offset = 0.0;

  double direct(int32_t raw) const { return static_cast<double>(raw) * scale + offset; }
  // round((v - offset) / scale), halves away from zero. A NaN gives 0; a value
  // outside the i32 range fails with "the transform `S * x + O` cannot be
  // inversely applied to R" (display float forms, R the rounded value).
  Result<int32_t> inverse(double v) const;

  friend bool operator==(const Transform&, const Transform&) = default;
};

struct Transforms {
  Transform x;
  Transform y;
  Transform z;
  friend bool operator==(const Transforms&, const Transforms&) = default;
};

}  // namespace las
