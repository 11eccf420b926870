#pragma once
// A new LAS header from an input header: new bounds, optionally new scales and
// offsets, optionally a single new WKT record in place of the CRS records.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kelvora/expected.hpp"
#include "kelvora/geometry.hpp"
#include "las/header.hpp"
#include "las/transform.hpp"

namespace pointcloud::crs {

// Goes through the LAS layer's raw form and builder; their failures come back as
// "Header raw conversion: {}", "Builder creation: {}" or "Header build: {}".
// The bounds are written exactly as given.
kelvora::Expected<las::Header, std::string> rebuild_header(
    const las::Header& header, const kelvora::Bounds& bounds,
    const std::optional<las::Transforms>& transforms,
    const std::optional<std::vector<uint8_t>>& wkt);

}  // namespace pointcloud::crs
