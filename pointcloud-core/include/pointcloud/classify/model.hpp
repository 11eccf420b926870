#pragma once
// The model of utility infrastructure that a classification run looks for.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace pointcloud {

// x, y, z: longitude and latitude in degrees (WGS 84) and height in metres.
using ModelPoint = std::array<double, 3>;
using Polyline = std::vector<ModelPoint>;
using GeometryList = std::vector<Polyline>;

struct ClassificationCodes {
  uint8_t poles = 0;
  uint8_t primary_wires = 0;
  uint8_t secondary_wires = 0;
  uint8_t telecom_wires = 0;
  uint8_t underbuilt_wires = 0;
  uint8_t guy_wires = 0;
  uint8_t service_wires = 0;
  uint8_t crossarms = 0;
  friend bool operator==(const ClassificationCodes&, const ClassificationCodes&) = default;
};

struct ClassificationModel {
  GeometryList poles;
  GeometryList primary_wires;
  GeometryList secondary_wires;
  GeometryList telecom_wires;
  GeometryList underbuilt_wires;
  GeometryList guy_wires;
  GeometryList service_wires;
  GeometryList crossarms;
  ClassificationCodes classes;
};

struct ClassifyRequest {
  std::string input_path;
  std::string output_path;
  ClassificationModel model;
};

}  // namespace pointcloud
