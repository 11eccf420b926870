/*
 * Recognises the records that hold CRS data: the user id is compared regardless of letter case,
 * and only the four CRS record ids qualify.
 */
#include "convert/crs/crs_records.hpp"

#include <string_view>

namespace pointcloud::crs {

bool is_projection_user(const las::Vlr& record) {
  constexpr std::string_view kUser = "lasf_projection";
  if (record.user_id.size() != kUser.size()) return false;
  for (size_t i = 0; i < kUser.size(); ++i) {
    char c = record.user_id[i];
    // Only ASCII capitals are lowered, and all other bytes must match exactly.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kUser[i]) return false;
  }
  return true;
}

bool is_crs_record(const las::Vlr& record) {
  switch (record.record_id) {
    case kWktRecordId:
    case kGeoKeyDirectoryRecordId:
    case kGeoDoubleParamsRecordId:
    case kGeoAsciiParamsRecordId:
      return is_projection_user(record);
    default:
      return false;
  }
}

}  // namespace pointcloud::crs
