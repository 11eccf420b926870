#include "crs_resolution.hpp"

#include <algorithm>

#include "pointcloud/crs/crs_reader.hpp"
#include "pointcloud/crs/epsg_info.hpp"
#include "utf8.hpp"

namespace pointcloud {
namespace {

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The first WKT record (VLRs first, then EVLRs) whose data is valid UTF-8, less
// its trailing NULs.
std::optional<std::string> horizontal_record_text(const las::Header& header) {
  for (const auto* list : {&header.vlrs, &header.evlrs}) {
    for (const auto& r : *list) {
      if (lower(r.user_id) != "lasf_projection" || r.record_id != 2112) continue;
      std::string text(r.data.begin(), r.data.end());
      if (!is_valid_utf8(text)) continue;
      while (!text.empty() && text.back() == '\0') text.pop_back();
      return text;
    }
  }
  return std::nullopt;
}

// The named horizontal CRS of the file's GeoTIFF keys.
std::optional<crs::CrsInfo> horizontal_from_keys(const las::Header& header) {
  auto file_crs = crs::read_crs_from_header(header);
  if (!file_crs) return std::nullopt;
  return crs::horizontal_crs_info(*file_crs);
}

}  // namespace

std::string compound_wkt(const std::string& horizontal_name, const std::string& vertical_name,
                         const std::string& horizontal_wkt, const std::string& vertical_wkt) {
  return "COMPD_CS[\"" + horizontal_name + " + " + vertical_name + "\"," + horizontal_wkt + "," +
         vertical_wkt + "]";
}

kelvora::Expected<CrsResolution, std::string> resolve_crs(const las::Header& header,
                                                          const CrsOptions& options) {
  CrsResolution r;
  if (options.target_epsg) {
    if (options.source_epsg) {
      r.source = crs::Crs{options.source_epsg, std::nullopt, ""};
    } else if (auto file_crs = crs::read_crs_from_header(header);
               file_crs && (file_crs->horizontal || !file_crs->definition.empty())) {
      r.source = std::move(*file_crs);
    } else {
      return kelvora::unexpected(std::string(
          "Target EPSG set but source CRS could not be detected. Please specify the source EPSG "
          "code."));
    }
    // A CRS without a code is no target code's CRS: had it been, it would carry that code.
    r.reproject = r.source->horizontal != options.target_epsg;
  }

  std::optional<uint16_t> wkt_code;
  std::optional<std::string> wkt_override;
  if (options.target_epsg) {
    wkt_code = options.target_epsg;
    wkt_override = options.target_wkt;
  } else if (options.source_epsg) {
    wkt_code = options.source_epsg;
    wkt_override = options.source_wkt;
  }

  const auto& vertical = options.vertical_epsg;
  if (wkt_code && !vertical) {
    if (auto h = crs::epsg_info(*wkt_code, wkt_override)) r.output_wkt = h->wkt;
  } else if (wkt_code && vertical) {
    auto h = crs::epsg_info(*wkt_code, wkt_override);
    auto v = crs::epsg_info(*vertical, options.vertical_wkt);
    if (h && v) r.output_wkt = compound_wkt(h->name, v->name, h->wkt, v->wkt);
  } else if (vertical) {
    if (auto v = crs::epsg_info(*vertical, options.vertical_wkt)) {
      if (auto text = horizontal_record_text(header)) {
        const std::string name = crs::first_quoted_text(*text).value_or("Horizontal");
        r.output_wkt = compound_wkt(name, v->name, *text, v->wkt);
      } else if (auto h = horizontal_from_keys(header)) {
        // The GeoTIFF keys are dropped from the output: their horizontal CRS
        // goes into the compound text, or the file would lose it.
        r.output_wkt = compound_wkt(h->name, v->name, h->wkt, v->wkt);
      } else {
        r.output_wkt = v->wkt;
      }
    }
  }
  return r;
}

}  // namespace pointcloud
