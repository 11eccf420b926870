/*
 * Produces a LAS header for converted points. It copies the input header through its raw form and
 * replaces the bounds. It carries over the point format, VLRs, EVLRs and padding, and applies new
 * scale and offset transforms when they are given. When WKT is given, every CRS record is replaced
 * by a single WKT record.
 */
#include "pointcloud/crs/header_rebuild.hpp"

#include <algorithm>
#include <utility>

#include "convert/crs/crs_records.hpp"

namespace pointcloud::crs {

kelvora::Expected<las::Header, std::string> rebuild_header(
    const las::Header& header, const kelvora::Bounds& bounds,
    const std::optional<las::Transforms>& transforms,
    const std::optional<std::vector<uint8_t>>& wkt) {
  // The raw conversion still checks the input's own bounds against its own grid.
  las::Result<las::RawHeader> raw = header.into_raw();
  if (!raw) return kelvora::unexpected("Header raw conversion: " + raw.error().message);

  // The new extent goes into the raw header so the builder starts from it rather than from the
  // input's bounds.
  raw->min_x = bounds.min.x;
  raw->min_y = bounds.min.y;
  raw->min_z = bounds.min.z;
  raw->max_x = bounds.max.x;
  raw->max_y = bounds.max.y;
  raw->max_z = bounds.max.z;

  las::Result<las::Builder> builder = las::Builder::from_raw(std::move(*raw));
  if (!builder) return kelvora::unexpected("Builder creation: " + builder.error().message);

  builder->point_format = header.point_format;
  // Without transforms, the builder keeps whatever from_raw set.
  if (transforms) builder->transforms = *transforms;
  builder->vlrs = header.vlrs;
  builder->evlrs = header.evlrs;
  builder->vlr_padding = header.vlr_padding;

  if (wkt) {
    // Removing before adding leaves the new WKT record as the only CRS record across both VLRs and
    // EVLRs.
    std::erase_if(builder->vlrs, is_crs_record);
    std::erase_if(builder->evlrs, is_crs_record);
    builder->vlrs.push_back(las::Vlr{"LASF_Projection", kWktRecordId, "", *wkt});
  }

  las::Result<las::Header> built = builder->into_header();
  // Building can still fail, for example on the combined records, and the message says which step
  // failed.
  if (!built) return kelvora::unexpected("Header build: " + built.error().message);
  return std::move(*built);
}

}  // namespace pointcloud::crs
