#pragma once
// The WKT record the COPC writer adds when the input header carries no WKT.

#include <optional>
#include <string>

#include "las/header.hpp"

namespace pointcloud {

// The EPSG definition's WKT of the header's horizontal CRS code, or nothing
// (no CRS, a CRS error, or a code outside the definitions table).
std::optional<std::string> wkt_for_writer(const las::Header& header);

}  // namespace pointcloud
