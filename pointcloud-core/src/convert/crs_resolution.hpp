#pragma once
// Turning a run's CRS options into a source code, a reprojection decision and an output WKT.

#include <cstdint>
#include <optional>
#include <string>

#include "kelvora/expected.hpp"
#include "las/header.hpp"
#include "pointcloud/crs/crs_reader.hpp"
#include "pointcloud/crs_options.hpp"

namespace pointcloud {

struct CrsResolution {
  // Only when a target code is given: the typed source code, else the file's CRS.
  std::optional<crs::Crs> source;
  bool reproject = false;
  std::optional<std::string> output_wkt;
};

kelvora::Expected<CrsResolution, std::string> resolve_crs(const las::Header& header,
                                                          const CrsOptions& options);

// "COMPD_CS["{h} + {v}",{h wkt},{v wkt}]"
std::string compound_wkt(const std::string& horizontal_name, const std::string& vertical_name,
                         const std::string& horizontal_wkt, const std::string& vertical_wkt);

}  // namespace pointcloud
