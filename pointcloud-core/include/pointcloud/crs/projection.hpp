#pragma once
// Projections built from proj4 definitions and transforms between them.
//
// The transform follows the map-projection convention: geographic coordinates
// in radians, projected ones in the projection's units. LAS files and the
// classification model hold geographic coordinates in degrees, so callers that
// hand over file coordinates use `transform_file_point`, which converts at the
// boundary for whichever side is geographic.
//
// A Projection or Transformer may be moved to another thread but is used by one
// thread at a time.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvora/expected.hpp"
#include "kelvora/geometry.hpp"
#include "pointcloud/classify/model.hpp"
#include "pointcloud/crs/crs_reader.hpp"

namespace pointcloud::crs {

// pi / 180 and 180 / pi as 64-bit floats.
inline constexpr double kDegreesToRadians = 0.017453292519943295;
inline constexpr double kRadiansToDegrees = 57.29577951308232;

inline double degrees_to_radians(double degrees) {
  return degrees * kDegreesToRadians;
}
inline double radians_to_degrees(double radians) {
  return radians * kRadiansToDegrees;
}

// One CRS of the map-projection library.
class Projection {
 public:
  // Builds the CRS of a proj4 definition such as "+proj=longlat +datum=WGS84
  // +no_defs", or of a WKT text; the error is the library's own text.
  static kelvora::Expected<Projection, std::string> from_proj4(std::string_view definition);

  Projection(Projection&&) noexcept;
  Projection& operator=(Projection&&) noexcept;
  ~Projection();

  // The definition as given.
  const std::string& definition() const;
  // Geographic coordinates (longitude, latitude), as opposed to projected ones.
  bool is_geographic() const;

 private:
  struct Impl;
  explicit Projection(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
  friend class Transformer;
};

// A failure of the library, with its error number and text.
struct TransformError {
  int code = 0;
  std::string message;

  // "ProjError { code: 2050, message: \"Point outside of projection domain\" }"
  std::string debug_text() const;
  friend bool operator==(const TransformError&, const TransformError&) = default;
};

// The transform from one projection to another, datum shift included.
class Transformer {
 public:
  static kelvora::Expected<Transformer, TransformError> create(const Projection& source,
                                                               const Projection& target);

  Transformer(Transformer&&) noexcept;
  Transformer& operator=(Transformer&&) noexcept;
  ~Transformer();

  bool source_is_geographic() const;
  bool target_is_geographic() const;

  // Library convention: geographic x (longitude) and y (latitude) in radians.
  kelvora::Expected<kelvora::Vector, TransformError> transform(const kelvora::Vector& p);

  // File convention: geographic x and y in degrees, in and out. The same as
  // converting a geographic source's degrees to radians, calling `transform`
  // and converting a geographic target's radians to degrees.
  kelvora::Expected<kelvora::Vector, TransformError> transform_file_point(const kelvora::Vector& p);

 private:
  struct Impl;
  explicit Transformer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The projection of an EPSG code from the explicit proj4 definition when given,
// else from the EPSG definitions table. Errors: "Unknown EPSG code: {}" and
// "Failed to create projection for EPSG:{}: {}".
kelvora::Expected<Projection, std::string> projection_for_epsg(
    uint16_t code, const std::optional<std::string>& explicit_proj4);

// The projection of a file's CRS: as `projection_for_epsg` for its code, but
// from the CRS's own definition where the table has no entry for the code (or
// there is no code). Error: also "Failed to create projection for the file's
// CRS: {}".
kelvora::Expected<Projection, std::string> projection_for_crs(
    const Crs& crs, const std::optional<std::string>& explicit_proj4);

// Every point of a list of polylines of (longitude, latitude in degrees, height)
// from the geographic source into the target CRS, its height multiplied by
// `z_factor`. A geographic target's output is in degrees.
// The first failing point fails the whole call: "Projection transform failed: {}".
kelvora::Expected<pointcloud::GeometryList, std::string> reproject_groups(
    const pointcloud::GeometryList& groups, const Projection& source, const Projection& target,
    double z_factor);

}  // namespace pointcloud::crs
