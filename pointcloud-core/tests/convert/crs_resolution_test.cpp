/*
 * Tests how resolve_crs combines a header's projection records with the source, target and
 * vertical EPSG options. It checks whether a source CRS is found, whether reprojection is asked
 * for, and which WKT the output carries. The first test walks the source and target rules one
 * header at a time. The second runs a table of records and options against the expected output
 * WKT, including compound WKT built from a horizontal part and the vertical code's WKT, and cases
 * where none is written.
 */
#include <gtest/gtest.h>

#include "../crs/crs_test_records.hpp"
#include "convert/crs_resolution.hpp"
#include "pointcloud/crs/epsg_info.hpp"

namespace {

using pointcloud::CrsOptions;

// Builds a projection record under the given user id with record id 2112, copying the string's
// bytes as its data.
las::Vlr wkt_record(const std::string& text, const char* user = "LASF_Projection") {
  return {user, 2112, "", std::vector<uint8_t>(text.begin(), text.end())};
}

// Dereferences the lookup without a check, so every code passed here must be in the EPSG table.
std::string wkt_of(uint16_t code) {
  return pointcloud::crs::epsg_info(code, std::nullopt)->wkt;
}

TEST(ResolveCrs, SourceCodeAndReprojection) {
  las::Header no_crs;
  CrsOptions target_only;
  target_only.target_epsg = 32633;
  // A target with neither a source option nor any CRS record fails with the message asking for the
  // source code.
  EXPECT_EQ(pointcloud::resolve_crs(no_crs, target_only).error(),
            "Target EPSG set but source CRS could not be detected. Please specify the source EPSG "
            "code.");

  las::Header with_wkt;
  with_wkt.vlrs.push_back(wkt_record(wkt_of(32632)));
  // A WKT record for 32632 is detected as the source; since it differs from the 32633 target,
  // reprojection is on and the output takes the target's WKT.
  auto detected = pointcloud::resolve_crs(with_wkt, target_only);
  ASSERT_TRUE(detected);
  EXPECT_EQ(detected->source->horizontal, 32632);
  EXPECT_TRUE(detected->reproject);
  EXPECT_EQ(detected->output_wkt, wkt_of(32633));

  // A CRS without a code of its own is still the file's: it is reprojected from.
  las::Header unit_override;
  unit_override.vlrs.push_back(pointcloud::crs::test::key_directory(
      {{1024, 0, 1, 1}, {3072, 0, 1, 26995}, {3076, 0, 1, 9002}}));
  // The detected source has no horizontal code, but its definition text mentions feet, and it is
  // still reprojected.
  auto defined = pointcloud::resolve_crs(unit_override, target_only);
  ASSERT_TRUE(defined) << defined.error();
  EXPECT_FALSE(defined->source->horizontal);
  EXPECT_NE(defined->source->definition.find("foot"), std::string::npos);
  EXPECT_TRUE(defined->reproject);

  // Source and target are both 32633, so nothing moves, and an explicit target WKT is written
  // exactly as given.
  CrsOptions same = target_only;
  same.source_epsg = 32633;
  same.target_wkt = "CUSTOM";
  auto no_move = pointcloud::resolve_crs(no_crs, same);
  EXPECT_FALSE(no_move->reproject);
  EXPECT_EQ(no_move->output_wkt, "CUSTOM");

  CrsOptions source_only;
  source_only.source_epsg = 32633;
  // With only a source option, no source is reported as detected and nothing is reprojected, yet
  // the output WKT is the source code's.
  auto s = pointcloud::resolve_crs(no_crs, source_only);
  EXPECT_FALSE(s->source);
  EXPECT_FALSE(s->reproject);
  EXPECT_EQ(s->output_wkt, wkt_of(32633));
}

TEST(ResolveCrs, OutputWktTable) {
  const std::string navd = pointcloud::crs::epsg_info(5703, std::nullopt)->wkt;
  struct Case {
    const char* name;
    std::vector<las::Vlr> vlrs;
    CrsOptions options;
    std::optional<std::string> want;
  };
  CrsOptions vertical_only;
  vertical_only.vertical_epsg = 5703;
  CrsOptions code_and_vertical;
  code_and_vertical.source_epsg = 32633;
  code_and_vertical.vertical_epsg = 5703;
  CrsOptions undefined_vertical = code_and_vertical;
  // Vertical code 1 resolves without error but, per the table, leaves the output WKT empty.
  undefined_vertical.vertical_epsg = 1;
  CrsOptions nothing;

  // The compound name is the first quoted name in the horizontal WKT plus the vertical's name, or
  // "Horizontal" when none is quoted. Keys naming no code give the vertical WKT alone. Without a
  // vertical or source option, no WKT is written even though a record exists.
  const Case cases[] = {
      {"code and vertical",
       {},
       code_and_vertical,
       "COMPD_CS[\"WGS 84 / UTM zone 33N + NAVD88 height\"," + wkt_of(32633) + "," + navd + "]"},
      {"undefined vertical with a code", {}, undefined_vertical, std::nullopt},
      {"vertical with a named record",
       {wkt_record("PROJCS[\"X\",AUTH]\0\0")},
       vertical_only,
       "COMPD_CS[\"X + NAVD88 height\",PROJCS[\"X\",AUTH]," + navd + "]"},
      {"vertical with an unquoted record",
       {wkt_record("LOCAL")},
       vertical_only,
       "COMPD_CS[\"Horizontal + NAVD88 height\",LOCAL," + navd + "]"},
      {"vertical with an all-NUL record",
       {wkt_record(std::string(4, '\0'))},
       vertical_only,
       "COMPD_CS[\"Horizontal + NAVD88 height\",," + navd + "]"},
      {"vertical with GeoTIFF keys naming no code",
       {{"LASF_Projection", 34735, "", {1, 0, 1, 0, 0, 0, 0, 0}}},
       vertical_only,
       navd},
      {"vertical with GeoTIFF keys of a projected code",
       {pointcloud::crs::test::key_directory({{3072, 0, 1, 32617}})},
       vertical_only,
       "COMPD_CS[\"WGS 84 / UTM zone 17N + NAVD88 height\"," + wkt_of(32617) + "," + navd + "]"},
      {"vertical with GeoTIFF keys that change the code's unit",
       {pointcloud::crs::test::key_directory(
           {{1024, 0, 1, 1}, {3072, 0, 1, 26995}, {3076, 0, 1, 9003}})},
       vertical_only,
       "COMPD_CS[\"NAD83 / Mississippi West (ftUS) + NAVD88 height\"," + wkt_of(2255) + "," + navd +
           "]"},
      {"invalid UTF-8 record passed over",
       {{"LASF_Projection", 2112, "", {0xff}}, wkt_record("B")},
       vertical_only,
       "COMPD_CS[\"Horizontal + NAVD88 height\",B," + navd + "]"},
      {"upper-case user id found",
       {wkt_record("\"Q\"", "LASF_PROJECTION")},
       vertical_only,
       "COMPD_CS[\"Q + NAVD88 height\",\"Q\"," + navd + "]"},
      {"nothing", {wkt_record("W")}, nothing, std::nullopt},
  };
  for (const auto& c : cases) {
    // Each row gets a fresh header holding only its own records; the ASSERT stops at the first row
    // that fails to resolve, naming it.
    las::Header h;
    h.vlrs = c.vlrs;
    auto r = pointcloud::resolve_crs(h, c.options);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->output_wkt, c.want) << c.name;
  }
}

}  // namespace
