#pragma once
// The CRS that GeoTIFF keys define or amend, read the way GeoTIFF readers read
// them: a coded CRS whose linear unit key names another unit, a CRS built from
// parameter keys, a geocentric CRS.

#include <cstdint>
#include <optional>
#include <string>

#include "convert/crs/geotiff_keys.hpp"

namespace pointcloud::crs {

struct KeyedCrs {
  std::optional<uint16_t> code;  // its EPSG code, or one that PROJ finds equivalent
  std::string wkt;               // empty when the code alone says it all
};

// None when the keys describe nothing that can be built.
std::optional<KeyedCrs> build_geotiff_crs(const GeoKeyDirectory& directory);

}  // namespace pointcloud::crs
