#pragma once
// The WKT half of the CRS reader.

#include "kelvora/expected.hpp"
#include "las/vlr.hpp"
#include "pointcloud/crs/crs_reader.hpp"

namespace pointcloud::crs {

// The EPSG codes of the CRS a WKT record defines, horizontal and, for a
// compound, vertical: each from the CRS's own authority or, where it has none,
// from PROJ's identification of that CRS under its own name. A horizontal CRS
// without a code is `UnreadableWktCrs`.
kelvora::Expected<Crs, CrsError> read_wkt_crs(const las::Vlr& record);

}  // namespace pointcloud::crs
