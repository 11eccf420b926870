#pragma once
// EPSG codes of CRSs that do not carry one: what PROJ identifies them as.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "convert/crs/proj_context.hpp"

namespace pointcloud::crs {

// PROJ's confidences: 100 the same name and definition; 90 and 70 an equivalent
// definition under another name.
inline constexpr int kSameCrs = 100;
inline constexpr int kEquivalentCrs = 70;

// The EPSG code of the best match with at least `min_confidence`, or none,
// also when another match is as good.
std::optional<uint16_t> identify_epsg(PJ_CONTEXT* ctx, const PJ* crs, int min_confidence);

// A CRS from WKT 1 (OGC or ESRI form) or WKT 2; null when PROJ cannot read it.
PjPtr crs_from_wkt(PJ_CONTEXT* ctx, const std::string& text);

// The text of an EPSG code when it is one: digits only, 1 to 65535.
std::optional<uint16_t> epsg_code_from_text(std::string_view text);

}  // namespace pointcloud::crs
