#include "pointcloud/crs/crs_reader.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "crs/crs_test_records.hpp"

namespace pointcloud::crs {
namespace {

using namespace std::string_literals;
using test::ascii_params;
using test::double_params;
using test::header_with;
using test::key_directory;
using test::KeyEntry;
using test::record;
using test::wkt_record;

const std::string kUtm33 = R"(PROJCS["WGS 84 / UTM zone 33N",AUTHORITY["EPSG","32633"]])";

// nullopt horizontal: UnreadableWktCrs expected.
struct WktCase {
  const char* what;
  std::string text;
  std::optional<uint16_t> horizontal;
  std::optional<uint16_t> vertical;
};

TEST(CrsReaderWkt, CodesFromTheEndOfTheText) {
  const std::string compound =
      R"(COMPD_CS["a + b",PROJCS["p",AUTHORITY["EPSG","32633"]],VERT_CS["v",AUTHORITY["EPSG","5703"]]])";
  const WktCase cases[] = {
      {"plain", kUtm33, 32633, std::nullopt},
      {"one NUL", kUtm33 + "\0"s, 32633, std::nullopt},
      {"two NULs keep every digit", kUtm33 + "\0\0"s, 32633, std::nullopt},
      {"five NULs", kUtm33 + "\0\0\0\0\0"s, 32633, std::nullopt},
      {"many NULs", kUtm33 + std::string(40, '\0'), 32633, std::nullopt},
      {"two blanks", kUtm33 + "  ", 32633, std::nullopt},
      {"line end and NUL", kUtm33 + "\r\n\0"s, 32633, std::nullopt},
      {"geographic", R"(GEOGCS["WGS 84",AUTHORITY["EPSG","4326"]])", 4326, std::nullopt},
      {"largest code", R"(X["EPSG","65535"]])", 65535, std::nullopt},
      {"code past 16 bits", R"(X["EPSG","65536"]])", std::nullopt, std::nullopt},
      {"six digits are no code", R"(X["EPSG","103633"]])", std::nullopt, std::nullopt},
      {"seven digits are no code", R"(X["EPSG","1032633"]])", std::nullopt, std::nullopt},
      {"compound", compound, 32633, 5703},
      {"no authority of its own: the unit's code is none",
       R"(PROJCS["Lambert",PARAMETER["x",0],UNIT["foot",0.3048,AUTHORITY["EPSG","9002"]]])",
       std::nullopt, std::nullopt},
      {"vertical unit's code is none", R"(PROJCS["p",AUTHORITY["EPSG","32633"]],VERT_CS["v",)"
                                       R"(UNIT["metre",1,AUTHORITY["EPSG","9001"]]])",
       32633, std::nullopt},
      {"compound with its own authority",
       compound.substr(0, compound.size() - 1) + R"(,AUTHORITY["EPSG","7415"]])", 32633, 7415},
      {"bare vertical CRS", R"(VERT_CS["v",AUTHORITY["EPSG","5703"]])", std::nullopt, std::nullopt},
      {"ends with VERT", kUtm33 + "VERT", 32633, std::nullopt},
      {"vertical part without code", kUtm33 + "VERT_CS[\"v\"]", 32633, std::nullopt},
      {"mixed case does not split",
       R"(COMPD_CS["c",PROJCS["p",AUTHORITY["EPSG","32633"]],Vert_CS["v",AUTHORITY["EPSG","5703"]]])",
       5703, std::nullopt},
      {"upper-case word in a name splits", R"(PROJCS["CONVERTED",AUTHORITY["EPSG","32633"]])",
       std::nullopt, std::nullopt},
      {"no digit near the end", kUtm33 + R"(,EXTENSION["abcdefghij"])", std::nullopt, std::nullopt},
      {"digit run cut by the window", R"(X["EPSG","32633"]]]])", std::nullopt, std::nullopt},
      {"run ending at the ninth byte", R"(X["EPSG","2633"]]]])", 2633, std::nullopt},
      {"empty", "", std::nullopt, std::nullopt},
      {"only NULs", "\0\0\0"s, std::nullopt, std::nullopt},
  };
  for (const WktCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto crs = read_crs_from_header(header_with({wkt_record(c.text)}));
    if (c.horizontal) {
      ASSERT_TRUE(crs.has_value()) << debug_text(crs.error());
      EXPECT_EQ(crs->horizontal, *c.horizontal);
      EXPECT_EQ(crs->vertical, c.vertical);
    } else {
      ASSERT_FALSE(crs.has_value());
      EXPECT_EQ(crs.error().kind, CrsErrorKind::UnreadableWktCrs);
    }
  }
}

TEST(CrsReaderWkt, Latin1BytesCountAsTwoBytes) {
  // Three 0xE9 bytes are six bytes of UTF-8, leaving only the code's last digit
  // inside the nine-byte window, which is no code.
  std::vector<uint8_t> data = test::bytes_of(R"(X["EPSG","4326")");
  data.insert(data.end(), {0xe9, 0xe9, 0xe9, ']'});
  auto crs = read_crs_from_header(header_with({record(2112, data)}));
  ASSERT_FALSE(crs.has_value());
  EXPECT_EQ(crs.error().kind, CrsErrorKind::UnreadableWktCrs);

  data = test::bytes_of(R"(X["EPSG","633")");
  data.insert(data.end(), {0xe9, 0xe9, ']'});
  crs = read_crs_from_header(header_with({record(2112, data)}));
  ASSERT_TRUE(crs.has_value());
  EXPECT_EQ(crs->horizontal, 633);
}

TEST(CrsReaderRecords, LastMatchingRecordOfEachIdWins) {
  const auto geo = R"(GEOGCS["g",AUTHORITY["EPSG","4326"]])";
  struct Case {
    const char* what;
    las::Header header;
    std::optional<uint16_t> horizontal;  // nullopt: an error
    CrsErrorKind error = CrsErrorKind::NoCrs;
  };
  const Case cases[] = {
      {"EVLR over VLR", header_with({wkt_record(geo)}, {wkt_record(kUtm33)}), 32633},
      {"later VLR over earlier", header_with({wkt_record(kUtm33), wkt_record(geo)}), 4326},
      {"capital user id", header_with({wkt_record(geo, "LASF_PROJECTION")}), 4326},
      {"lower-case user id", header_with({wkt_record(geo, "lasf_projection")}), 4326},
      {"other user id", header_with({wkt_record(geo, "LASF_Spec")}), std::nullopt},
      {"no records", header_with({}), std::nullopt},
      {"only parameter records", header_with({double_params({1.0}), ascii_params("a|")}),
       std::nullopt},
      {"WKT decides alone",
       header_with({wkt_record(kUtm33 + ",X[\"abcdefghijk\"]"),
                    key_directory({{1024, 0, 1, 1}, {3072, 0, 1, 32633}})}),
       std::nullopt, CrsErrorKind::UnreadableWktCrs},
      {"GeoTIFF in an EVLR", header_with({}, {key_directory({{3072, 0, 1, 2154}})}), 2154},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto crs = read_crs_from_header(c.header);
    if (c.horizontal) {
      ASSERT_TRUE(crs.has_value()) << debug_text(crs.error());
      EXPECT_EQ(crs->horizontal, *c.horizontal);
    } else {
      ASSERT_FALSE(crs.has_value());
      EXPECT_EQ(crs.error().kind, c.error);
    }
  }
}

struct GeoCase {
  const char* what;
  std::vector<las::Vlr> records;
  std::optional<Crs> crs;
  std::string error_debug;  // when crs is none
};

TEST(CrsReaderGeoTiff, DirectoryKeysAndTheirOrderOfFailure) {
  const std::string eof =
      R"(Io(Error { kind: UnexpectedEof, message: "failed to fill whole buffer" }))";
  auto directory_bytes = [](std::vector<uint8_t> data) { return record(34735, std::move(data)); };
  const GeoCase cases[] = {
      {"seven bytes", {directory_bytes({1, 0, 1, 0, 0, 0, 0})}, std::nullopt, eof},
      {"no keys",
       {directory_bytes({1, 0, 1, 0, 0, 0, 0, 0})},
       std::nullopt,
       "UnreadableGeotiffCrs"},
      {"one key announced, none present",
       {directory_bytes({1, 0, 1, 0, 0, 0, 1, 0})},
       std::nullopt,
       eof},
      {"projected",
       {key_directory({{1024, 0, 1, 1}, {3072, 0, 1, 32633}})},
       Crs{32633, std::nullopt},
       ""},
      {"projected after geographic",
       {key_directory({{1024, 0, 1, 2}, {2048, 0, 1, 4326}, {3072, 0, 1, 32633}})},
       Crs{32633, std::nullopt},
       ""},
      {"geographic after projected",
       {key_directory({{1024, 0, 1, 2}, {3072, 0, 1, 32633}, {2048, 0, 1, 4326}})},
       Crs{4326, std::nullopt},
       ""},
      {"user-defined model",
       {key_directory({{1024, 0, 1, 32767}, {3072, 0, 1, 32633}})},
       std::nullopt,
       "UserDefinedCrs"},
      {"model type 4",
       {key_directory({{1024, 0, 1, 4}, {3072, 0, 1, 32633}})},
       std::nullopt,
       "UnimplementedForGeoTiffStringAndDoubleData(U16(4))"},
      {"model type 0",
       {key_directory({{1024, 0, 1, 0}, {3072, 0, 1, 32633}})},
       std::nullopt,
       "UnreadableGeotiffCrs"},
      {"model type as doubles",
       {key_directory({{1024, 34736, 2, 0}}), double_params({1.0, 0.5})},
       std::nullopt,
       "UnimplementedForGeoTiffStringAndDoubleData(Doubles([1.0, 0.5]))"},
      {"model type as text",
       {key_directory({{1024, 34737, 4, 0}}), ascii_params("a\"\\\n|")},
       std::nullopt,
       R"(UnimplementedForGeoTiffStringAndDoubleData(String("a\"\\\n")))"},
      {"vertical 0", {key_directory({{4096, 0, 1, 0}, {3072, 0, 1, 32633}})}, Crs{32633, 0}, ""},
      {"vertical code",
       {key_directory({{3072, 0, 1, 32633}, {4096, 0, 1, 5703}})},
       Crs{32633, 5703},
       ""},
      {"projected 0", {key_directory({{3072, 0, 1, 0}})}, Crs{0, std::nullopt}, ""},
      {"projected as text",
       {key_directory({{3072, 34737, 5, 0}}), ascii_params("32633|")},
       std::nullopt,
       "UndefinedDataForGeoTiffKey(3072)"},
      {"vertical as doubles",
       {key_directory({{3072, 0, 1, 1}, {4096, 34736, 1, 0}}), double_params({5703.0})},
       std::nullopt,
       "UndefinedDataForGeoTiffKey(4096)"},
      {"unknown location",
       {key_directory({{1025, 5, 1, 1}, {3072, 0, 1, 32633}})},
       std::nullopt,
       "UndefinedDataForGeoTiffKey(1025)"},
      {"doubles without their record",
       {key_directory({{3072, 0, 1, 32633}, {2057, 34736, 0, 0}})},
       std::nullopt,
       "UnreadableGeotiffCrs"},
      {"text without its record",
       {key_directory({{3072, 0, 1, 32633}, {1026, 34737, 0, 0}})},
       std::nullopt,
       "UnreadableGeotiffCrs"},
      {"decoding wins over an earlier key rule",
       {key_directory({{1024, 0, 1, 32767}, {2057, 34736, 0, 0}})},
       std::nullopt,
       "UnreadableGeotiffCrs"},
      {"late unknown location wins over an earlier key rule",
       {key_directory({{1024, 0, 1, 32767}, {1, 7, 0, 0}})},
       std::nullopt,
       "UndefinedDataForGeoTiffKey(1)"},
      {"text past its record",
       {key_directory({{1026, 34737, 5, 10}}), ascii_params("0123456789ab")},
       std::nullopt,
       eof},
      {"text to the end of its record",
       {key_directory({{1026, 34737, 2, 10}, {3072, 0, 1, 32633}}), ascii_params("0123456789ab")},
       Crs{32633, std::nullopt},
       ""},
      {"doubles past their record",
       {key_directory({{2057, 34736, 2, 1}}), double_params({1, 2})},
       std::nullopt,
       eof},
      {"empty text and list",
       {key_directory({{1026, 34737, 0, 99}, {2057, 34736, 0, 99}, {3072, 0, 1, 2154}}),
        ascii_params(""), double_params({})},
       Crs{2154, std::nullopt},
       ""},
      {"no horizontal key",
       {key_directory({{1024, 0, 1, 1}, {4096, 0, 1, 5703}})},
       std::nullopt,
       "UnreadableGeotiffCrs"},
  };
  for (const GeoCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto crs = read_crs_from_header(header_with(c.records));
    if (c.crs) {
      ASSERT_TRUE(crs.has_value()) << debug_text(crs.error());
      EXPECT_EQ(*crs, *c.crs);
    } else {
      ASSERT_FALSE(crs.has_value());
      EXPECT_EQ(debug_text(crs.error()), c.error_debug);
    }
  }
}

TEST(CrsError, MessagesCarryNoPayload) {
  EXPECT_EQ(CrsError::of(CrsErrorKind::NoCrs).message(),
            "The header does not contain any CRS VLRs");
  EXPECT_EQ(CrsError::of(CrsErrorKind::UserDefinedCrs).message(),
            "Parsing of User Defined CRS not implemented");
  EXPECT_EQ(CrsError::of(CrsErrorKind::UnreadableWktCrs).message(),
            "Unable to parse the found WKT-CRS (E)VLR");
  EXPECT_EQ(CrsError::of(CrsErrorKind::UnreadableGeotiffCrs).message(),
            "Unable to parse the found Geotiff (E)VLR(s)");
  EXPECT_EQ(CrsError::undefined_data_for_key(3072).message(), "Invalid key for Geotiff data");
  EXPECT_EQ(CrsError::unimplemented(GeoTiffData{uint16_t{4}}).message(),
            "The CRS parser does not handle CRS's defined by Geotiff String and Double data");
  EXPECT_EQ(CrsError::unexpected_eof().message(), "failed to fill whole buffer");
  EXPECT_EQ(debug_text(CrsError::of(CrsErrorKind::NoCrs)), "NoCrs");
}

TEST(GeoTiffDataDebug, Forms) {
  EXPECT_EQ(debug_text(GeoTiffData{uint16_t{3}}), "U16(3)");
  EXPECT_EQ(debug_text(GeoTiffData{GeoTiffData::Doubles{}}), "Doubles([])");
  EXPECT_EQ(debug_text(GeoTiffData{GeoTiffData::Doubles{1.0, 0.5, 1e16}}),
            "Doubles([1.0, 0.5, 1e16])");
  EXPECT_EQ(debug_text(GeoTiffData{"tab\there\x01\0 \xc2\x85 \xc3\xa9'"s}),
            R"(String("tab\there\u{1}\0 \u{85} é'"))");
}

}  // namespace
}  // namespace pointcloud::crs
