/*
 * Tests rebuild_header, which takes a header, new bounds, optional new transforms and optional WKT
 * bytes, and returns either a rebuilt header or an error text. The bounds are stored exactly as
 * given, while the transforms and CRS records change only when supplied; every other checked field
 * is copied from the input. WKT replacement removes the input's CRS records from both the VLR and
 * EVLR lists and appends one new WKT record at the end of the VLRs. Failures from the underlying
 * LAS steps come back prefixed with the name of the step.
 */
#include "pointcloud/crs/header_rebuild.hpp"

#include <gtest/gtest.h>

#include <string>

#include "crs/crs_test_records.hpp"

namespace pointcloud::crs {
namespace {

using test::bytes_of;
using test::record;

// A LAS 1.4 header with a few points' worth of fields set.
las::Header input_header() {
  las::Header h;
  h.version = {1, 4};
  h.point_format = *las::Format::from_number(1);
  h.point_format.extra_bytes = 3;
  h.system_identifier = "scanner";
  h.generating_software = "tests";
  h.file_source_id = 7;
  h.transforms.x = {0.01, 1000};
  h.transforms.y = {0.01, 2000};
  h.transforms.z = {0.001, 0};
  h.bounds = {{1000, 2000, 0}, {1100, 2100, 50}};
  h.number_of_points = 3;
  h.number_of_points_by_return[0] = 3;
  h.vlrs = {record(4, {1, 2, 3}, "LASF_Spec")};
  return h;
}

// These bounds fall between the grid steps of the input's transforms, for example 1000.0004 with
// scale 0.01 and offset 1000, so any snapping would show up as a mismatch.
const kelvora::Bounds kOffGrid{{1000.0004, 2000.00051, -0.00049}, {1100.12345, 2100.5, 50.0001}};

// Collects record ids in order, so the checks cover both which records remain and their sequence.
std::vector<uint16_t> ids(const std::vector<las::Vlr>& records) {
  std::vector<uint16_t> out;
  for (const auto& r : records) out.push_back(r.record_id);
  return out;
}

TEST(RebuildHeader, NewBoundsOnlyKeepEverythingElse) {
  las::Header in = input_header();
  in.evlrs = {record(9, {9}, "other")};
  auto out = rebuild_header(in, kOffGrid, std::nullopt, std::nullopt);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->bounds, kOffGrid) << "written exactly, not snapped";
  EXPECT_EQ(out->transforms, in.transforms);
  EXPECT_EQ(out->point_format, in.point_format);
  EXPECT_EQ(out->vlrs, in.vlrs);
  EXPECT_EQ(out->evlrs, in.evlrs);
  EXPECT_EQ(out->version, in.version);
  EXPECT_EQ(out->number_of_points, in.number_of_points);
  EXPECT_EQ(out->number_of_points_by_return, in.number_of_points_by_return);
  EXPECT_EQ(out->system_identifier, in.system_identifier);
  EXPECT_EQ(out->generating_software, in.generating_software);
  EXPECT_EQ(out->file_source_id, in.file_source_id);
}

TEST(RebuildHeader, NewTransformsAndUnsnappedBounds) {
  las::Transforms t;
  t.x = {0.001, -123};
  t.y = {0.001, 5};
  t.z = {0.001, -13};
  auto out = rebuild_header(input_header(), kOffGrid, t, std::nullopt);
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(out->transforms.x.scale, 0.001);
  EXPECT_EQ(out->transforms.x.offset, -123);
  EXPECT_EQ(out->transforms, t);
  EXPECT_EQ(out->bounds, kOffGrid);
}

TEST(RebuildHeader, WktReplacesTheCrsRecords) {
  const std::vector<uint8_t> wkt = bytes_of(R"(PROJCS["new",AUTHORITY["EPSG","32633"]])");
  struct Case {
    const char* what;
    std::vector<las::Vlr> vlrs;
    std::vector<las::Vlr> evlrs;
    std::vector<uint16_t> vlr_ids;   // after the rebuild
    std::vector<uint16_t> evlr_ids;  // after the rebuild
  };
  // In the first case, the key directory and both parameter records go while the LASF_Spec record
  // stays. In the second, the old WKT leaves the EVLRs and the new one lands among the VLRs, while
  // EVLR 9 remains. In the third, only the LASF_Projection record with id 2112 goes, whatever the
  // letter case of the user id, so the liblas copy and record 2113 remain.
  const Case cases[] = {
      {"GeoTIFF records around an extra-bytes record",
       {test::key_directory({{3072, 0, 1, 2154}}), record(4, {0}, "LASF_Spec"),
        test::double_params({1}), test::ascii_params("a|")},
       {},
       {4, 2112},
       {}},
      {"WKT EVLR becomes a VLR",
       {record(4, {0}, "LASF_Spec")},
       {test::wkt_record("old"), record(9, {9}, "other")},
       {4, 2112},
       {9}},
      {"other user ids stay, any letter case is replaced",
       {test::wkt_record("liblas text", "liblas"), test::wkt_record("old", "LASF_PROJECTION"),
        record(2113, {1})},
       {},
       {2112, 2113, 2112},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    las::Header in = input_header();
    in.vlrs = c.vlrs;
    in.evlrs = c.evlrs;
    auto out = rebuild_header(in, kOffGrid, std::nullopt, wkt);
    ASSERT_TRUE(out.has_value()) << out.error();
    EXPECT_EQ(ids(out->vlrs), c.vlr_ids);
    EXPECT_EQ(ids(out->evlrs), c.evlr_ids);
    // Whatever was removed, the new record is last, carries LASF_Projection, id 2112 and an empty
    // description, and holds the given bytes unchanged.
    const las::Vlr& last = out->vlrs.back();
    EXPECT_EQ(last.user_id, "LASF_Projection");
    EXPECT_EQ(last.record_id, 2112);
    EXPECT_EQ(last.description, "");
    EXPECT_EQ(last.data, wkt) << "no NUL added";
  }
  // The liblas record is the one kept.
  las::Header in = input_header();
  in.vlrs = {test::wkt_record("liblas text", "liblas")};
  auto out = rebuild_header(in, kOffGrid, std::nullopt, wkt);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(out->vlrs.front().user_id, "liblas");
}

TEST(RebuildHeader, SecondWktReplacesTheFirst) {
  auto once = rebuild_header(input_header(), kOffGrid, std::nullopt, bytes_of("first"));
  ASSERT_TRUE(once.has_value());
  auto twice = rebuild_header(*once, kOffGrid, std::nullopt, bytes_of("second"));
  ASSERT_TRUE(twice.has_value()) << twice.error();
  int wkt_records = 0;
  // Counting id 2112 shows that the record written by the first rebuild was replaced, not kept
  // beside the new one.
  for (const auto& r : twice->vlrs) wkt_records += r.record_id == 2112;
  EXPECT_EQ(wkt_records, 1);
  EXPECT_EQ(twice->vlrs.back().data, bytes_of("second"));
}

TEST(RebuildHeader, LasFailuresCarryTheirStepsPrefix) {
  // The input's own bounds do not fit its grid, whatever the new bounds are.
  las::Header unrepresentable = input_header();
  // At scale 0.01 and offset 1000, an x of 1e12 lies about 1e14 grid steps from the offset.
  unrepresentable.bounds.max.x = 1e12;
  auto raw = rebuild_header(unrepresentable, kOffGrid, std::nullopt, std::nullopt);
  ASSERT_FALSE(raw.has_value());
  EXPECT_EQ(raw.error().rfind("Header raw conversion: ", 0), 0u) << raw.error();
  // The prefix must be followed by the underlying error text, not stand alone.
  EXPECT_GT(raw.error().size(), std::string("Header raw conversion: ").size());

  // Point format 6 needs LAS 1.4.
  las::Header old_version = input_header();
  old_version.version = {1, 2};
  old_version.point_format = *las::Format::from_number(6);
  auto build = rebuild_header(old_version, kOffGrid, std::nullopt, std::nullopt);
  ASSERT_FALSE(build.has_value());
  EXPECT_EQ(build.error().rfind("Header build: ", 0), 0u) << build.error();
}

}  // namespace
}  // namespace pointcloud::crs
