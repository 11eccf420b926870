#include <array>

#include "convert/crs/crs_records.hpp"
#include "convert/crs/geotiff_crs.hpp"
#include "convert/crs/geotiff_keys.hpp"
#include "convert/crs/wkt_crs.hpp"
#include "pointcloud/crs/crs_reader.hpp"

namespace pointcloud::crs {
namespace {

bool has_number(const GeoKeyDirectory& directory, uint16_t id, std::optional<uint16_t> value = {}) {
  for (const GeoKey& key : directory.keys) {
    const auto* number = std::get_if<GeoTiffData::U16>(&key.data.value);
    if (key.id == id && number != nullptr && (!value || *number == *value)) return true;
  }
  return false;
}

// Keys that only list a code are taken at their word; keys that define or
// amend the CRS are read into the CRS they describe.
bool defines_more_than_a_code(const GeoKeyDirectory& directory) {
  if (!directory.listed_code || *directory.listed_code == kUserDefined) return true;
  if (has_number(directory, kProjectedTypeKey, kUserDefined)) return true;
  if (has_number(directory, kModelTypeKey, 3)) return true;
  return directory.listed_key == kProjectedTypeKey && has_number(directory, kLinearUnitsKey);
}

kelvora::Expected<Crs, CrsError> read_geotiff_crs(const las::Vlr& directory,
                                                  const las::Vlr* doubles, const las::Vlr* ascii) {
  auto keys = read_geotiff_keys(directory, doubles, ascii);
  if (!keys) return kelvora::unexpected(std::move(keys).error());
  const std::optional<uint16_t> listed = keys->listed_code;
  if (defines_more_than_a_code(*keys)) {
    if (auto built = build_geotiff_crs(*keys)) {
      return Crs{built->code, keys->vertical, std::move(built->wkt)};
    }
  }
  // Keys that cannot be built still list their code, unless it is the
  // placeholder for "defined by the other keys".
  if (!listed || *listed == kUserDefined) {
    return kelvora::unexpected(CrsError::of(CrsErrorKind::UnreadableGeotiffCrs));
  }
  return Crs{listed, keys->vertical, ""};
}

}  // namespace

kelvora::Expected<Crs, CrsError> read_crs_from_header(const las::Header& header) {
  // The last matching record of each id wins; EVLRs come after VLRs.
  std::array<const las::Vlr*, 4> found{};
  auto slot = [](uint16_t id) -> int {
    switch (id) {
      case kWktRecordId:
        return 0;
      case kGeoKeyDirectoryRecordId:
        return 1;
      case kGeoDoubleParamsRecordId:
        return 2;
      case kGeoAsciiParamsRecordId:
        return 3;
      default:
        return -1;
    }
  };
  for (const auto* list : {&header.vlrs, &header.evlrs}) {
    for (const las::Vlr& record : *list) {
      const int s = slot(record.record_id);
      if (s >= 0 && is_projection_user(record)) found[static_cast<size_t>(s)] = &record;
    }
  }

  if (found[0] != nullptr) return read_wkt_crs(*found[0]);
  if (found[1] != nullptr) return read_geotiff_crs(*found[1], found[2], found[3]);
  return kelvora::unexpected(CrsError::of(CrsErrorKind::NoCrs));
}

}  // namespace pointcloud::crs
