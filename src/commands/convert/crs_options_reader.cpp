/*
 * Reads a CrsOptions from JSON in three accepted shapes: null gives all-empty options, an object
 * is read by its camelCase keys, and an array is read by position in kKeys order. Both object and
 * array shapes pass each value to read_field, whose index matches the kKeys position. The first
 * three fields go through the u16 reader and the other five through the optional-string reader.
 * Unknown object keys are ignored.
 */
#include <array>
#include <string_view>

#include "kelvora/commands/convert_commands.hpp"

namespace kelvora {
namespace {

using json_args::Read;
using nlohmann::json;
constexpr std::string_view kStructName = "struct CrsOptions";

// Reads field `index` (declared order) from `v` into `out`.
Read<bool> read_field(size_t index, const json& v, pointcloud::CrsOptions& out) {
  auto u16 = [&](std::optional<uint16_t>& field) -> Read<bool> {
    auto r = json_args::read_optional_u16(v);
    if (!r) return unexpected(r.error());
    field = *r;
    return true;
  };
  auto text = [&](std::optional<std::string>& field) -> Read<bool> {
    auto r = json_args::read_optional_string(v);
    if (!r) return unexpected(r.error());
    field = std::move(*r);
    return true;
  };
  switch (index) {
    case 0:
      return u16(out.source_epsg);
    case 1:
      return u16(out.target_epsg);
    case 2:
      return u16(out.vertical_epsg);
    case 3:
      return text(out.source_wkt);
    case 4:
      return text(out.target_wkt);
    case 5:
      return text(out.vertical_wkt);
    case 6:
      return text(out.source_proj4);
    default:
      // Index 7, the last field; both callers stop their index below kKeys.size(), so no index
      // above 7 arrives.
      return text(out.target_proj4);
  }
}

constexpr std::array<std::string_view, 8> kKeys = {"sourceEpsg",  "targetEpsg", "verticalEpsg",
                                                   "sourceWkt",   "targetWkt",  "verticalWkt",
                                                   "sourceProj4", "targetProj4"};

}  // namespace

json_args::Read<pointcloud::CrsOptions> read_crs_options(const json& v) {
  pointcloud::CrsOptions out;
  if (v.is_null()) return out;
  if (v.is_object()) {
    // The object's keys come in ascending byte order.
    for (auto it = v.begin(); it != v.end(); ++it) {
      // The first field error, in ascending key order, ends the read. For example, with a bad
      // targetEpsg and a bad sourceWkt, the sourceWkt error is returned.
      for (size_t i = 0; i < kKeys.size(); ++i) {
        if (it.key() != kKeys[i]) continue;
        auto r = read_field(i, it.value(), out);
        if (!r) return unexpected(r.error());
      }
    }
    return out;
  }
  if (v.is_array()) {
    const size_t n = v.size();
    for (size_t i = 0; i < n && i < kKeys.size(); ++i) {
      // Elements are read before the length is checked, so a short array with a bad element
      // reports that element's error rather than the length.
      auto r = read_field(i, v[i], out);
      if (!r) return unexpected(r.error());
    }
    // For example, seven elements give "invalid length 7, expected struct CrsOptions with 8
    // elements". Nine elements give the "fewer elements" message, after the first eight have been
    // read.
    if (n < kKeys.size()) {
      return unexpected(json_args::invalid_length(n, "struct CrsOptions with 8 elements"));
    }
    if (n > kKeys.size())
      return unexpected(json_args::invalid_length(n, "fewer elements in array"));
    return out;
  }
  return unexpected(json_args::invalid_type(v, kStructName));
}

}  // namespace kelvora
