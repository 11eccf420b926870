#pragma once
// Names and WKT texts of EPSG codes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "las/header.hpp"
#include "pointcloud/crs/crs_reader.hpp"

namespace pointcloud::crs {

struct CrsInfo {
  std::string name;
  std::string wkt;
  friend bool operator==(const CrsInfo&, const CrsInfo&) = default;
};

// From the explicit WKT when given (even empty), else from the EPSG definitions
// table, else from the built-in vertical CRSs; none for an unknown code.
std::optional<CrsInfo> epsg_info(uint16_t code, const std::optional<std::string>& explicit_wkt);

// The text between the first two double quotes, or none.
std::optional<std::string> first_quoted_text(std::string_view text);

// The horizontal code of the header's CRS records; none when they are missing
// or unreadable, or when the CRS has no EPSG code.
std::optional<uint16_t> detect_source_epsg(const las::Header& header);

// The name and WKT of a file's horizontal CRS: the EPSG definitions table's for
// its code, else the definition read from its GeoTIFF keys; none without either.
std::optional<CrsInfo> horizontal_crs_info(const Crs& crs);

// One of the five vertical CRSs that the EPSG definitions table lacks:
// 3855, 5703, 5714, 5866 and 6360.
std::optional<CrsInfo> builtin_vertical_crs(uint16_t code);

}  // namespace pointcloud::crs
