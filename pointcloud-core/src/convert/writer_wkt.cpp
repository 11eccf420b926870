#include "pointcloud/writer_wkt.hpp"

#include "pointcloud/crs/crs_reader.hpp"
#include "pointcloud/crs/epsg_table.hpp"

namespace pointcloud {

std::optional<std::string> wkt_for_writer(const las::Header& header) {
  auto crs = crs::read_crs_from_header(header);
  if (!crs) return std::nullopt;
  auto definition = crs::epsg_definition(crs->horizontal);
  if (!definition) return std::nullopt;
  return definition->wkt;
}

}  // namespace pointcloud
