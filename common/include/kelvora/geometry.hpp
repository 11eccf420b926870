#pragma once
// Points and boxes in file coordinates (after scale and offset).

namespace kelvora {

struct Vector {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  friend bool operator==(const Vector&, const Vector&) = default;
};

// A closed box: its faces belong to it.
struct Bounds {
  Vector min;
  Vector max;

  // Outside only when some coordinate is above max or below min, so a NaN
  // coordinate never puts a point outside.
  bool contains(const Vector& p) const {
    return !(p.x > max.x || p.x < min.x || p.y > max.y || p.y < min.y || p.z > max.z ||
             p.z < min.z);
  }
  // Widens the box to take p; a NaN coordinate leaves its axis unchanged.
  void grow(const Vector& p) {
    if (p.x < min.x) min.x = p.x;
    if (p.y < min.y) min.y = p.y;
    if (p.z < min.z) min.z = p.z;
    if (p.x > max.x) max.x = p.x;
    if (p.y > max.y) max.y = p.y;
    if (p.z > max.z) max.z = p.z;
  }
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

}  // namespace kelvora
