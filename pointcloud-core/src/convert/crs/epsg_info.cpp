/*
 * Resolves CRS codes and definitions to a name and WKT. Explicit WKT wins, then the EPSG table,
 * then the built-in vertical codes. Names are taken from the first quoted text of the WKT.
 */
#include "pointcloud/crs/epsg_info.hpp"

#include "pointcloud/crs/crs_reader.hpp"
#include "pointcloud/crs/epsg_table.hpp"

namespace pointcloud::crs {
namespace {

CrsInfo named(uint16_t code, std::string wkt) {
  std::optional<std::string> name = first_quoted_text(wkt);
  // Without a quoted name, code 4326 for example is named "EPSG:4326".
  return CrsInfo{name ? std::move(*name) : "EPSG:" + std::to_string(code), std::move(wkt)};
}

}  // namespace

std::optional<CrsInfo> epsg_info(uint16_t code, const std::optional<std::string>& explicit_wkt) {
  if (explicit_wkt) return named(code, *explicit_wkt);
  if (auto entry = epsg_definition(code)) return named(code, std::move(entry->wkt));
  return builtin_vertical_crs(code);
}

std::optional<std::string> first_quoted_text(std::string_view text) {
  const size_t open = text.find('"');
  if (open == std::string_view::npos) return std::nullopt;
  const size_t close = text.find('"', open + 1);
  if (close == std::string_view::npos) return std::nullopt;
  // Two adjacent quotes give an empty name, not none.
  return std::string(text.substr(open + 1, close - open - 1));
}

std::optional<uint16_t> detect_source_epsg(const las::Header& header) {
  auto crs = read_crs_from_header(header);
  if (!crs) return std::nullopt;
  return crs->horizontal;
}

std::optional<CrsInfo> horizontal_crs_info(const Crs& crs) {
  if (crs.horizontal) {
    if (auto entry = epsg_definition(*crs.horizontal)) {
      return named(*crs.horizontal, std::move(entry->wkt));
    }
  }
  // With neither a table entry nor a stored definition there is nothing to name, and a definition
  // without quotes is named "unknown".
  if (crs.definition.empty()) return std::nullopt;
  return CrsInfo{first_quoted_text(crs.definition).value_or("unknown"), crs.definition};
}

}  // namespace pointcloud::crs
