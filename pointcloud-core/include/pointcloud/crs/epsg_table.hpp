#pragma once
// The EPSG definitions table: projected, geographic and geocentric CRSs with codes 2000 to
// 32766 that the map-projection library's database can write both as a
// one-line WKT 1 (ending in the CRS's own AUTHORITY["EPSG","code"]) and as a
// proj4 definition. No vertical CRSs. Safe to call from any thread.

#include <cstdint>
#include <optional>
#include <string>

namespace pointcloud::crs {

struct EpsgDefinition {
  std::string proj4;  // e.g. "+proj=utm +zone=33 +datum=WGS84 +units=m +no_defs +type=crs"
  std::string wkt;    // e.g. PROJCS["WGS 84 / UTM zone 33N",...,AUTHORITY["EPSG","32633"]]
  friend bool operator==(const EpsgDefinition&, const EpsgDefinition&) = default;
};

// The table's entry for a code, or none.
std::optional<EpsgDefinition> epsg_definition(uint16_t code);

}  // namespace pointcloud::crs
