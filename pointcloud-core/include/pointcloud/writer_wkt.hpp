#pragma once
// The WKT record the COPC writer adds when the input header carries no WKT.

#include <optional>
#include <string>

#include "las/header.hpp"

namespace pointcloud {

// The WKT of the header's horizontal CRS: the EPSG definition's for its code,
// else the CRS its GeoTIFF keys define; nothing for no CRS, a CRS error, or a
// code outside the definitions table without a definition of its own.
std::optional<std::string> wkt_for_writer(const las::Header& header);

}  // namespace pointcloud
