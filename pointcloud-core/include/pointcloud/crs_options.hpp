#pragma once
// The CRS options of one conversion, as the page sends them.

#include <cstdint>
#include <optional>
#include <string>

namespace pointcloud {

struct CrsOptions {
  std::optional<uint16_t> source_epsg;
  std::optional<uint16_t> target_epsg;
  std::optional<uint16_t> vertical_epsg;
  std::optional<std::string> source_wkt;
  std::optional<std::string> target_wkt;
  std::optional<std::string> vertical_wkt;
  std::optional<std::string> source_proj4;
  std::optional<std::string> target_proj4;
  friend bool operator==(const CrsOptions&, const CrsOptions&) = default;
};

}  // namespace pointcloud
