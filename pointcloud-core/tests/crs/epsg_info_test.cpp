/*
 * Tests the EPSG lookups: the built-in vertical CRS texts, the order in which epsg_info picks a
 * text, first_quoted_text, detection of a header's horizontal code, and the coverage of the
 * epsg_definition table. Many checks feed a produced WKT text back through read_crs_from_header
 * inside a one-record header, so the lookups and the reader must agree on which code a text names.
 * The last test runs the table lookup from eight threads at once.
 */
#include "pointcloud/crs/epsg_info.hpp"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "crs/crs_test_records.hpp"
#include "pointcloud/crs/crs_reader.hpp"
#include "pointcloud/crs/epsg_table.hpp"

namespace pointcloud::crs {
namespace {

TEST(BuiltinVerticalCrs, FiveTextsByteForByte) {
  struct Case {
    uint16_t code;
    const char* name;
    size_t length;
  };
  // Each length pins a text byte for byte, so changing any character of a built-in text, even a
  // space, breaks the size check.
  const Case cases[] = {{3855, "EGM2008 height", 183},
                        {5703, "NAVD88 height", 203},
                        {5714, "MSL height", 180},
                        {5866, "NGVD29 depth (ftUS)", 222},
                        {6360, "NAVD88 height (ftUS)", 235}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    auto info = builtin_vertical_crs(c.code);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->name, c.name);
    EXPECT_EQ(info->wkt.size(), c.length);
    // The returned name must equal the first quoted string in the text, so names and texts cannot
    // drift apart.
    EXPECT_EQ(first_quoted_text(info->wkt), info->name);
    EXPECT_EQ(info->wkt.rfind("VERT_CS[", 0), 0u);
    // Together, these three checks require the compact one-line form, with no space after any
    // comma or closing bracket.
    EXPECT_EQ(info->wkt.find("] "), std::string::npos);
    EXPECT_EQ(info->wkt.find(", "), std::string::npos);
    EXPECT_EQ(info->wkt.find('\n'), std::string::npos);
    // Read back as the vertical half of a compound text.
    auto crs = read_crs_from_header(test::header_with({test::wkt_record(
        R"(COMPD_CS["c",PROJCS["p",AUTHORITY["EPSG","32633"]],)" + info->wkt + "]")}));
    // The reader must recover the vertical code from the compound text, not only the horizontal
    // 32633.
    ASSERT_TRUE(crs.has_value());
    EXPECT_EQ(crs->vertical, c.code);
  }
  EXPECT_EQ(
      builtin_vertical_crs(5703)->wkt,
      R"(VERT_CS["NAVD88 height",VERT_DATUM["North American Vertical Datum 1988",2005,AUTHORITY["EPSG","5103"]],UNIT["metre",1,AUTHORITY["EPSG","9001"]],AXIS["Gravity-related height",UP],AUTHORITY["EPSG","5703"]])");
  EXPECT_NE(builtin_vertical_crs(5866)->wkt.find(R"(AXIS["Depth",DOWN])"), std::string::npos);
  // 5702 has no built-in text, so the lookup gives no value at all.
  EXPECT_FALSE(builtin_vertical_crs(5702).has_value());
}

TEST(EpsgInfo, ExplicitTextThenTableThenBuiltIn) {
  auto navd = epsg_info(5703, std::nullopt);
  ASSERT_TRUE(navd.has_value());
  EXPECT_EQ(navd->name, "NAVD88 height");
  EXPECT_EQ(navd->wkt.size(), 203u);

  auto depth = epsg_info(5866, std::nullopt);
  ASSERT_TRUE(depth.has_value());
  EXPECT_EQ(depth->name, "NGVD29 depth (ftUS)");
  EXPECT_NE(depth->wkt.find(R"(AXIS["Depth",DOWN])"), std::string::npos);

  auto utm = epsg_info(32633, std::nullopt);
  ASSERT_TRUE(utm.has_value());
  EXPECT_EQ(utm->name, "WGS 84 / UTM zone 33N");
  EXPECT_EQ(utm->wkt.rfind(R"(PROJCS["WGS 84 / UTM zone 33N",)", 0), 0u);
  EXPECT_EQ(utm->wkt, epsg_definition(32633)->wkt);

  // An explicit text wins even when it is empty, so the 203-byte built-in text is not used. With
  // no quoted string to read, the name falls back to EPSG: followed by the code.
  auto explicit_empty = epsg_info(5703, std::string());
  ASSERT_TRUE(explicit_empty.has_value());
  EXPECT_EQ(explicit_empty->name, "EPSG:5703");
  EXPECT_EQ(explicit_empty->wkt, "");

  // Code 1 is in neither the table nor the built-ins, so only an explicit text makes it
  // resolvable. The name then comes from the first quoted string of that text.
  EXPECT_FALSE(epsg_info(1, std::nullopt).has_value());
  const std::string local = R"(PROJCS["Local",LOCAL_DATUM["d",0]])";
  auto explicit_local = epsg_info(1, local);
  ASSERT_TRUE(explicit_local.has_value());
  EXPECT_EQ(explicit_local->name, "Local");
  EXPECT_EQ(explicit_local->wkt, local);

  EXPECT_FALSE(epsg_info(0, std::nullopt).has_value());
}

TEST(FirstQuotedText, Cases) {
  EXPECT_EQ(first_quoted_text("PROJCS[no quotes]"), std::nullopt);
  EXPECT_EQ(first_quoted_text(R"(PROJCS["one)"), std::nullopt);
  // Empty quotes give an empty string, which differs from no value. The last case shows that
  // nothing is trimmed and escapes are not handled: the backslash stays literal.
  EXPECT_EQ(first_quoted_text(R"(X["",1])"), std::string());
  EXPECT_EQ(first_quoted_text(R"(COMPD_CS["a + b",PROJCS["p"]])"), std::string("a + b"));
  EXPECT_EQ(first_quoted_text(R"(X[" \n untrimmed ","next"])"), std::string(R"( \n untrimmed )"));
}

TEST(DetectSourceEpsg, HorizontalCodeOrNone) {
  EXPECT_EQ(detect_source_epsg(test::header_with({})), std::nullopt);
  // A key with id 3072 and value 0 yields code 0 rather than no value. A key 1024 with value 32767
  // yields none.
  EXPECT_EQ(detect_source_epsg(test::header_with({test::key_directory({{3072, 0, 1, 0}})})),
            uint16_t{0});
  EXPECT_EQ(detect_source_epsg(test::header_with({test::key_directory({{1024, 0, 1, 32767}})})),
            std::nullopt);
  EXPECT_EQ(detect_source_epsg(
                test::header_with({test::wkt_record(R"(PROJCS["p",AUTHORITY["EPSG","2230"]])")})),
            uint16_t{2230});
}

TEST(EpsgTable, ProjectedGeographicAndGeocentricCodesOnly) {
  auto utm = epsg_definition(32633);
  ASSERT_TRUE(utm.has_value());
  EXPECT_EQ(utm->proj4, "+proj=utm +zone=33 +datum=WGS84 +units=m +no_defs +type=crs");
  EXPECT_EQ(utm->wkt.find('\n'), std::string::npos);

  auto wgs84 = epsg_definition(4326);
  ASSERT_TRUE(wgs84.has_value());
  EXPECT_EQ(first_quoted_text(wgs84->wkt), std::string("WGS 84"));

  auto feet = epsg_definition(2230);
  ASSERT_TRUE(feet.has_value());
  EXPECT_NE(feet->proj4.find("+units=us-ft"), std::string::npos);

  // Each text names its own code last, so the CRS reader reads it back.
  for (uint16_t code :
       {uint16_t{32633}, uint16_t{4326}, uint16_t{2230}, uint16_t{3857}, uint16_t{4978}}) {
    auto entry = epsg_definition(code);
    ASSERT_TRUE(entry.has_value()) << code;
    auto crs = read_crs_from_header(test::header_with({test::wkt_record(entry->wkt)}));
    ASSERT_TRUE(crs.has_value()) << code;
    EXPECT_EQ(crs->horizontal, code);
  }

  EXPECT_FALSE(epsg_definition(5703).has_value()) << "vertical";
  EXPECT_FALSE(epsg_definition(4979).has_value()) << "geographic 3D has no WKT 1 form";
  auto geocentric = epsg_definition(4978);
  ASSERT_TRUE(geocentric.has_value());
  EXPECT_EQ(geocentric->proj4, "+proj=geocent +datum=WGS84 +units=m +no_defs +type=crs");
  // None of these four codes has an entry; 65535 is the largest uint16_t.
  EXPECT_FALSE(epsg_definition(1).has_value());
  EXPECT_FALSE(epsg_definition(1999).has_value());
  EXPECT_FALSE(epsg_definition(32767).has_value());
  EXPECT_FALSE(epsg_definition(65535).has_value());
}

TEST(EpsgTable, LookupsFromManyThreadsAgree) {
  const auto expected = epsg_definition(32632);
  ASSERT_TRUE(expected.has_value());
  std::vector<std::thread> threads;
  std::vector<int> matches(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (uint16_t code = 32601; code <= 32660; ++code) {
        auto entry = epsg_definition(code);
        if (code == 32632 && entry == expected) ++matches[static_cast<size_t>(t)];
        // A missing code ends that thread early, so it would never reach 32632 and its count would
        // stay 0.
        if (!entry) return;
      }
    });
  }
  for (auto& th : threads) th.join();
  // Each thread writes only its own slot of matches, so the counts need no locking. Each thread
  // must have seen 32632 equal to the single-threaded result exactly once.
  for (int m : matches) EXPECT_EQ(m, 1);
}

}  // namespace
}  // namespace pointcloud::crs
