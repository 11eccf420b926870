#pragma once
// The GeoTIFF key directory of a LAS header, decoded and checked.

#include <cstdint>
#include <optional>
#include <vector>

#include "kelvora/expected.hpp"
#include "las/vlr.hpp"
#include "pointcloud/crs/crs_reader.hpp"

namespace pointcloud::crs {

inline constexpr uint16_t kModelTypeKey = 1024;
inline constexpr uint16_t kGeographicTypeKey = 2048;
inline constexpr uint16_t kProjectedTypeKey = 3072;
inline constexpr uint16_t kLinearUnitsKey = 3076;
inline constexpr uint16_t kVerticalTypeKey = 4096;
inline constexpr uint16_t kUserDefined = 32767;

struct GeoKey {
  uint16_t id;
  GeoTiffData data;
};

struct GeoKeyDirectory {
  std::vector<GeoKey> keys;  // in directory order
  // The code of the geographic (2048) or projected (3072) key listed last, and
  // which of the two it was.
  std::optional<uint16_t> listed_code;
  uint16_t listed_key = 0;
  std::optional<uint16_t> vertical;  // key 4096
};

// Decodes every key of the directory, then checks the model type and the CRS
// code keys in directory order. The parameter records may be absent.
kelvora::Expected<GeoKeyDirectory, CrsError> read_geotiff_keys(const las::Vlr& directory,
                                                               const las::Vlr* doubles,
                                                               const las::Vlr* ascii);

}  // namespace pointcloud::crs
