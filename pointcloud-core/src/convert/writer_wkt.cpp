/*
 * Gives the writer the WKT of the header's horizontal CRS, or nothing when no CRS reads from the
 * header or no horizontal information exists for it.
 */
#include "pointcloud/writer_wkt.hpp"

#include "pointcloud/crs/crs_reader.hpp"
#include "pointcloud/crs/epsg_info.hpp"

namespace pointcloud {

std::optional<std::string> wkt_for_writer(const las::Header& header) {
  auto crs = crs::read_crs_from_header(header);
  if (!crs) return std::nullopt;
  auto info = crs::horizontal_crs_info(*crs);
  if (!info) return std::nullopt;
  return std::move(info->wkt);
}

}  // namespace pointcloud
