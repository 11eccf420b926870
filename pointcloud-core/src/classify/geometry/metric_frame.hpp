#pragma once
// Where the classification's lengths in metres meet the file's coordinates.
//
// A projected file's x and y already are lengths (the identity frame). Longitude
// and latitude in degrees go through a local frame on the WGS 84 ellipsoid: east
// and north of a reference point, expanded to second order in the differences of
// longitude and latitude. A first-order frame (metres per degree at the reference
// latitude alone) gets east-west lengths wrong by the fraction tan(latitude) x
// northing from the reference / earth radius: 5 cm on 30 m at 10 km off at 50
// degrees. The second-order terms (the parallels' shrinking with latitude, their
// curvature, the change of the meridian radius) bring that to a fraction of a
// millimetre within 10 km of the reference up to 70 degrees of latitude, for five
// multiplications per point.

#include "kelvora/geometry.hpp"
#include "pointcloud/classify/model.hpp"

namespace pointcloud {

class MetricFrame {
 public:
  // The identity: coordinates of a projected file.
  MetricFrame() = default;
  // The local frame around (longitude, latitude) in degrees.
  static MetricFrame around(double longitude, double latitude);

  bool is_identity() const { return identity_; }

  // (east, north) in metres from the reference, z as it is.
  kelvora::Vector to_metres(const kelvora::Vector& p) const {
    if (identity_) return p;
    const double dl = p.x - lon0_;
    const double dp = p.y - lat0_;
    return {dl * (east_ + east_by_lat_ * dp),
            dp * (north_ + north_by_lat_ * dp) + north_by_lon2_ * dl * dl, p.z};
  }
  GeometryList to_metres(const GeometryList& polylines) const;

  // A box of file coordinates that holds every point whose metric coordinates
  // lie in `metric` (the identity gives the box itself).
  kelvora::Bounds file_box(const kelvora::Bounds& metric) const;

 private:
  bool identity_ = true;
  double lon0_ = 0, lat0_ = 0;
  // Per degree of the differences: east = dl (east_ + east_by_lat_ dp),
  // north = dp (north_ + north_by_lat_ dp) + north_by_lon2_ dl².
  double east_ = 1, east_by_lat_ = 0;
  double north_ = 1, north_by_lat_ = 0, north_by_lon2_ = 0;
};

}  // namespace pointcloud
