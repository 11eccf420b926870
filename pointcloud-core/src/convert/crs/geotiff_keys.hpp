#pragma once
// The GeoTIFF half of the CRS reader.

#include "kelvora/expected.hpp"
#include "las/vlr.hpp"
#include "pointcloud/crs/crs_reader.hpp"

namespace pointcloud::crs {

// Decodes every key of the directory, then interprets the CRS keys in
// directory order. The parameter records may be absent.
kelvora::Expected<Crs, CrsError> read_geotiff_crs(const las::Vlr& directory,
                                                  const las::Vlr* doubles, const las::Vlr* ascii);

}  // namespace pointcloud::crs
