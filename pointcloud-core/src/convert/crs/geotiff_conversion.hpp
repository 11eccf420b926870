#pragma once
// The map projection of a GeoTIFF definition as a PROJ conversion.

#include <geo_normalize.h>

#include "convert/crs/proj_context.hpp"

namespace pointcloud::crs {

// The degree as PROJ's database states it, for the CRSs built here.
inline constexpr const char* kDegreeName = "degree";
inline constexpr double kDegreeInRadians = 0.0174532925199433;

// The projection method and parameters of `defn` (angles in degrees, lengths
// in metres) as a conversion whose lengths are in the given unit; null for a
// method that has no counterpart here.
PjPtr conversion_from_geotiff(PJ_CONTEXT* ctx, const GTIFDefn& defn, const char* unit_name,
                              double unit_in_metres);

}  // namespace pointcloud::crs
