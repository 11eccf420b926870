#pragma once
// The CRS records of a header that the reader and the header rebuild recognise.

#include <cstdint>

#include "las/vlr.hpp"

namespace pointcloud::crs {

inline constexpr uint16_t kWktRecordId = 2112;
inline constexpr uint16_t kGeoKeyDirectoryRecordId = 34735;
inline constexpr uint16_t kGeoDoubleParamsRecordId = 34736;
inline constexpr uint16_t kGeoAsciiParamsRecordId = 34737;

// User id "LASF_Projection" in any letter case.
bool is_projection_user(const las::Vlr& record);

// A projection record with one of the four ids above.
bool is_crs_record(const las::Vlr& record);

}  // namespace pointcloud::crs
