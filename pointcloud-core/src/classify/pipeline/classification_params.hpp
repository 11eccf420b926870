#pragma once
// The class codes and lengths of one classification run, in the file's linear unit
// (metres for a file in longitude and latitude, measured in local metric frames).

#include <string>

#include "las/header.hpp"
#include "pointcloud/classify/model.hpp"

namespace pointcloud {

struct ClassificationParams {
  ClassificationCodes codes;
  double pole_radius = 0.2;
  double wire_buffer = 0.3;
  double crossarm_buffer = 0.3;
  double guy_buffer = 0.2;
  double pole_search_buffer = 0.5;
  double cluster_eps = 0.2;
  double min_height = 1.0;
};

// The lengths above in metres, each times the z factor.
ClassificationParams classification_params(const ClassificationCodes& codes, double z_factor);

// File units per metre: 1 / the UNIT factor of the first usable WKT record's
// PROJCS (without one, of the WKT of the CRS its GeoTIFF keys describe), or 1
// where there is none.
double z_factor_for_header(const las::Header& header);
double z_factor_for_wkt(const std::string& wkt);

}  // namespace pointcloud
