/*
 * Gives a name and WKT for a small fixed set of vertical CRS codes, which epsg_info falls back to
 * when neither explicit WKT nor a table entry exists. Lookup is a linear scan, and an unlisted
 * code gives no value.
 */
#include <array>

#include "pointcloud/crs/epsg_info.hpp"

namespace pointcloud::crs {
namespace {

struct VerticalCrs {
  uint16_t code;
  const char* name;
  const char* wkt;
};

// Each entry holds its code, the name returned as CrsInfo's name, and WKT 1 text whose first
// quoted text is that same name.
constexpr std::array<VerticalCrs, 5> kVerticalCrs{{
    {3855, "EGM2008 height",
     R"wkt(VERT_CS["EGM2008 height",VERT_DATUM["EGM2008 geoid",2005,AUTHORITY["EPSG","1027"]],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Gravity-related height",UP],AUTHORITY["EPSG","3855"]])wkt"},
    {5703, "NAVD88 height",
     R"wkt(VERT_CS["NAVD88 height",VERT_DATUM["North American Vertical Datum 1988",2005,AUTHORITY["EPSG","5103"]],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Gravity-related height",UP],AUTHORITY["EPSG","5703"]])wkt"},
    {5714, "MSL height",
     R"wkt(VERT_CS["MSL height",VERT_DATUM["Mean Sea Level",2005,AUTHORITY["EPSG","5100"]],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Gravity-related height",UP],AUTHORITY["EPSG","5714"]])wkt"},
    {5866, "NGVD29 depth (ftUS)",
     R"wkt(VERT_CS["NGVD29 depth (ftUS)",VERT_DATUM["National Geodetic Vertical Datum 1929",2005,AUTHORITY["EPSG","5102"]],UNIT["US survey foot",0.304800609601219,AUTHORITY["EPSG","9003"]],AXIS["Depth",DOWN],AUTHORITY["EPSG","5866"]])wkt"},
    {6360, "NAVD88 height (ftUS)",
     R"wkt(VERT_CS["NAVD88 height (ftUS)",VERT_DATUM["North American Vertical Datum 1988",2005,AUTHORITY["EPSG","5103"]],UNIT["US survey foot",0.304800609601219,AUTHORITY["EPSG","9003"]],AXIS["Gravity-related height",UP],AUTHORITY["EPSG","6360"]])wkt"},
}};

}  // namespace

// The WKT is returned as stored and is not parsed here.
std::optional<CrsInfo> builtin_vertical_crs(uint16_t code) {
  for (const VerticalCrs& v : kVerticalCrs) {
    if (v.code == code) return CrsInfo{v.name, v.wkt};
  }
  return std::nullopt;
}

}  // namespace pointcloud::crs
