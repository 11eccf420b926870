/*
 * Feeds headers built from WKT and GeoTIFF records to read_crs_from_header and checks the
 * horizontal and vertical EPSG codes, the definition text, or the error it returns. The WKT cases
 * cover forms PROJ writes, padding, compound CRSs and malformed text. The record cases fix which
 * record wins. The GeoTIFF cases fix the order in which key decoding and key rules fail, and which
 * keys define or amend a CRS. Where the reader builds a definition instead of a code, ProjCheck
 * compares it with PROJ by equivalence or by moving a point.
 */
#include "pointcloud/crs/crs_reader.hpp"

#include <gtest/gtest.h>

#include <proj.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// A minimal projected text whose only code is its AUTHORITY.
const std::string kUtm33 = R"(PROJCS["WGS 84 / UTM zone 33N",AUTHORITY["EPSG","32633"]])";

// The text PROJ writes for an EPSG code in one of its WKT forms.
std::string proj_wkt(uint16_t code, PJ_WKT_TYPE type) {
  // Each call uses its own PROJ context with logging silenced, and destroys it before returning.
  PJ_CONTEXT* ctx = proj_context_create();
  proj_log_level(ctx, PJ_LOG_NONE);
  PJ* crs = proj_create_from_database(ctx, "EPSG", std::to_string(code).c_str(), PJ_CATEGORY_CRS, 0,
                                      nullptr);
  const char* options[] = {"MULTILINE=NO", nullptr};
  // An unknown code or a failed export gives an empty string. The text is copied out before
  // proj_destroy, since proj_as_wkt's string belongs to the PJ object.
  const char* text = crs != nullptr ? proj_as_wkt(ctx, crs, type, options) : nullptr;
  std::string out = text != nullptr ? text : "";
  proj_destroy(crs);
  proj_context_destroy(ctx);
  return out;
}

// Concatenates n copies of a piece, used below to build deeply nested input.
std::string repeated(const std::string& piece, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

// nullopt horizontal: UnreadableWktCrs expected.
struct WktCase {
  const char* what;
  std::string text;
  std::optional<uint16_t> horizontal;
  // The expected vertical code, checked only when a horizontal code is expected.
  std::optional<uint16_t> vertical;
};

// Each WKT record must yield the code of the CRS it defines, never the code of a unit or parameter
// inside it. Text that cannot be read must give UnreadableWktCrs.
TEST(CrsReaderWkt, CodesOfTheCrsTheTextDefines) {
  const std::string ogc = proj_wkt(32633, PJ_WKT1_GDAL);
  const std::string navd = R"(VERT_CS["NAVD88 height",VERT_DATUM["North American Vertical Datum)"
                           R"( 1988",2005,AUTHORITY["EPSG","5103"]],UNIT["metre",1,AUTHORITY[)"
                           R"("EPSG","9001"]],AXIS["Gravity-related height",UP],AUTHORITY["EPSG",)"
                           R"("5703"]])";
  // A compound built from the projected and vertical texts, so its parts carry 32633 and 5703.
  const std::string compound = "COMPD_CS[\"a + b\"," + ogc + "," + navd + "]";
  // Without an authority of its own, a text's last digits belong to a unit or
  // a parameter: ESRI texts end with their unit's factor.
  const std::string esri_oregon = proj_wkt(2994, PJ_WKT1_ESRI);
  // Checks the premise that this ESRI text ends with the foot unit's factor rather than an
  // authority.
  ASSERT_TRUE(esri_oregon.ends_with(R"(,0.3048]])")) << esri_oregon;
  // Trailing NULs, blanks and line ends are ignored. A compound's own authority, 7415, is not
  // reported, only its parts' codes. The name CONVERTED does not make a vertical CRS. 65535 is
  // kept, but 65536 and six digits fail. Another authority, unclosed text, 50,000 levels of
  // nesting, empty text and only NULs all fail.
  const WktCase cases[] = {
      {"OGC with its authority", ogc, 32633, std::nullopt},
      {"two NULs", ogc + "\0\0"s, 32633, std::nullopt},
      {"many NULs and blanks", ogc + std::string(40, '\0') + "  \r\n", 32633, std::nullopt},
      {"WKT 2", proj_wkt(32633, PJ_WKT2_2019), 32633, std::nullopt},
      {"authority only", kUtm33, 32633, std::nullopt},
      {"ESRI without authority: identified", esri_oregon, 2994, std::nullopt},
      {"ESRI in US feet", proj_wkt(2255, PJ_WKT1_ESRI), 2255, std::nullopt},
      {"ESRI geographic", proj_wkt(4326, PJ_WKT1_ESRI), 4326, std::nullopt},
      {"compound", compound, 32633, 5703},
      {"compound with its own authority: the vertical CRS's code",
       compound.substr(0, compound.size() - 1) + R"(,AUTHORITY["EPSG","7415"]])", 32633, 5703},
      {"compound whose vertical CRS has no code",
       "COMPD_CS[\"c\"," + ogc + R"(,VERT_CS["v",UNIT["metre",1,AUTHORITY["EPSG","9001"]]]])",
       32633, std::nullopt},
      {"unknown CRS: a unit's code is none",
       R"(PROJCS["Lambert",PARAMETER["x",0],UNIT["foot",0.3048,AUTHORITY["EPSG","9002"]]])",
       std::nullopt, std::nullopt},
      {"bare vertical CRS", navd, std::nullopt, std::nullopt},
      {"a name holding VERT", R"(PROJCS["CONVERTED",AUTHORITY["EPSG","32633"]])", 32633,
       std::nullopt},
      {"largest code", R"(PROJCS["p",AUTHORITY["EPSG","65535"]])", 65535, std::nullopt},
      {"code past 16 bits", R"(PROJCS["p",AUTHORITY["EPSG","65536"]])", std::nullopt, std::nullopt},
      {"six digits", R"(PROJCS["p",AUTHORITY["EPSG","103633"]])", std::nullopt, std::nullopt},
      {"other authority", R"(PROJCS["p",AUTHORITY["ESRI","102100"]])", std::nullopt, std::nullopt},
      {"not an element", R"(X["EPSG","32633"]])", std::nullopt, std::nullopt},
      {"unclosed", ogc.substr(0, ogc.size() - 1), std::nullopt, std::nullopt},
      {"nested beyond reason", repeated("A[", 50000), std::nullopt, std::nullopt},
      {"empty", "", std::nullopt, std::nullopt},
      {"only NULs", "\0\0\0"s, std::nullopt, std::nullopt},
  };
  for (const WktCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case is a header holding one WKT record and nothing else.
    auto crs = read_crs_from_header(header_with({wkt_record(c.text)}));
    if (c.horizontal) {
      ASSERT_TRUE(crs.has_value()) << debug_text(crs.error());
      EXPECT_EQ(crs->horizontal, *c.horizontal);
      EXPECT_EQ(crs->vertical, c.vertical);
      EXPECT_EQ(crs->definition, "") << "the record itself travels";
    } else {
      ASSERT_FALSE(crs.has_value()) << *crs->horizontal;
      EXPECT_EQ(crs.error().kind, CrsErrorKind::UnreadableWktCrs);
    }
  }
}

// A single Latin-1 byte in the name, which is not valid UTF-8, must not stop the authority from
// being read.
TEST(CrsReaderWkt, Latin1BytesInNames) {
  std::vector<uint8_t> data = test::bytes_of(R"(PROJCS["caf)");
  data.push_back(0xe9);
  const std::vector<uint8_t> rest = test::bytes_of(R"(",AUTHORITY["EPSG","32633"]])");
  data.insert(data.end(), rest.begin(), rest.end());
  // The bytes go in through record with id 2112, unchanged by any text conversion.
  auto crs = read_crs_from_header(header_with({record(2112, data)}));
  ASSERT_TRUE(crs.has_value());
  EXPECT_EQ(crs->horizontal, 32633);
}

// The last matching record wins, and EVLRs are taken after VLRs. The projection user id matches in
// both cases tried. Any other user id, no records, or parameter records without a key directory
// all mean NoCrs. An unreadable WKT record fails even when valid GeoTIFF keys are present.
TEST(CrsReaderRecords, LastMatchingRecordOfEachIdWins) {
  const auto geo = R"(GEOGCS["g",AUTHORITY["EPSG","4326"]])";
  struct Case {
    const char* what;
    las::Header header;
    std::optional<uint16_t> horizontal;  // nullopt: an error
    CrsErrorKind error = CrsErrorKind::NoCrs;
  };
  // With UTM in the EVLR and a geographic CRS in the VLR, the EVLR's 32633 is read.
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
       header_with({wkt_record(R"(LOCAL_CS["site",UNIT["metre",1]])"),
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

// One GeoTIFF expectation: the whole Crs on success, or otherwise the debug text of the error.
struct GeoCase {
  const char* what;
  std::vector<las::Vlr> records;
  std::optional<Crs> crs;
  std::string error_debug;  // when crs is none
};

// Wraps the records in a header and compares the full Crs, definition included, or the error's
// debug text.
void expect_geo_case(const GeoCase& c) {
  SCOPED_TRACE(c.what);
  auto crs = read_crs_from_header(header_with(c.records));
  if (c.crs) {
    ASSERT_TRUE(crs.has_value()) << debug_text(crs.error());
    EXPECT_EQ(*crs, *c.crs);
  } else {
    ASSERT_FALSE(crs.has_value()) << crs->definition;
    EXPECT_EQ(debug_text(crs.error()), c.error_debug);
  }
}

// The raw byte cases are little-endian u16 values. Fewer than the eight header bytes gives EOF.
// Eight bytes announcing zero keys is unreadable. Announcing one key that never follows gives EOF.
TEST(CrsReaderGeoTiff, DirectoryKeysAndTheirOrderOfFailure) {
  // The debug form of a short read, which several cases below expect.
  const std::string eof =
      R"(Io(Error { kind: UnexpectedEof, message: "failed to fill whole buffer" }))";
  // 34735 is the GeoTIFF key directory record id, filled here with raw bytes.
  auto directory_bytes = [](std::vector<uint8_t> data) { return record(34735, std::move(data)); };
  // A KeyEntry is {id, location, count, value}. Location 0 holds the value inline, while 34736 and
  // 34737 index the doubles and text records. Between 3072 and 2048 the later key wins. Model
  // types 32767, 4, 0 and non-inline ones fail in different ways. Every key is decoded before any
  // key rule applies, so a missing doubles or text record, or an unknown location anywhere, beats
  // a user-defined model. Text at offset 10 of 12 bytes may take 2 bytes but not 5.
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
       Crs{32633, std::nullopt, ""},
       ""},
      {"projected after geographic",
       {key_directory({{1024, 0, 1, 2}, {2048, 0, 1, 4326}, {3072, 0, 1, 32633}})},
       Crs{32633, std::nullopt, ""},
       ""},
      {"geographic after projected",
       {key_directory({{1024, 0, 1, 2}, {3072, 0, 1, 32633}, {2048, 0, 1, 4326}})},
       Crs{4326, std::nullopt, ""},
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
      {"vertical 0",
       {key_directory({{4096, 0, 1, 0}, {3072, 0, 1, 32633}})},
       Crs{32633, 0, ""},
       ""},
      {"vertical code",
       {key_directory({{3072, 0, 1, 32633}, {4096, 0, 1, 5703}})},
       Crs{32633, 5703, ""},
       ""},
      {"projected 0", {key_directory({{3072, 0, 1, 0}})}, Crs{0, std::nullopt, ""}, ""},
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
       Crs{32633, std::nullopt, ""},
       ""},
      {"doubles past their record",
       {key_directory({{2057, 34736, 2, 1}}), double_params({1, 2})},
       std::nullopt,
       eof},
      {"empty text and list",
       {key_directory({{1026, 34737, 0, 99}, {2057, 34736, 0, 99}, {3072, 0, 1, 2154}}),
        ascii_params(""), double_params({})},
       Crs{2154, std::nullopt, ""},
       ""},
      {"no horizontal key",
       {key_directory({{1024, 0, 1, 1}, {4096, 0, 1, 5703}})},
       std::nullopt,
       "UnreadableGeotiffCrs"},
  };
  for (const GeoCase& c : cases) expect_geo_case(c);
}

// PROJ's reading of a CRS text, and a point taken from it to longitude and latitude.
class ProjCheck {
 public:
  // Owns one PROJ context, created here with logging off and destroyed in the destructor, and
  // shared by every check.
  ProjCheck() : ctx_(proj_context_create()) { proj_log_level(ctx_, PJ_LOG_NONE); }
  ~ProjCheck() { proj_context_destroy(ctx_); }

  // Returns true when PROJ can build both the text and EPSG:code and judges them equivalent. A
  // text PROJ cannot parse counts as not equivalent.
  bool equivalent_to_epsg(const std::string& text, uint16_t code) {
    PJ* a = proj_create(ctx_, text.c_str());
    PJ* b = proj_create(ctx_, ("EPSG:" + std::to_string(code)).c_str());
    const bool same =
        a != nullptr && b != nullptr && proj_is_equivalent_to(a, b, PJ_COMP_EQUIVALENT);
    proj_destroy(a);
    proj_destroy(b);
    return same;
  }

  // Both directions pass through EPSG:4326, with longitude first in degrees after normalization.
  std::optional<PJ_COORD> to_lonlat(const std::string& from, PJ_COORD c) {
    return transform(from, "EPSG:4326", c);
  }
  std::optional<PJ_COORD> from_lonlat(const std::string& to, double lon, double lat) {
    return transform("EPSG:4326", to, proj_coord(lon, lat, 0, 0));
  }

 private:
  // Builds the operation, normalizes its axis order, and runs it forward. nullopt means no
  // operation could be made, or none could be normalized.
  std::optional<PJ_COORD> transform(const std::string& from, const std::string& to, PJ_COORD c) {
    PJ* op = proj_create_crs_to_crs(ctx_, from.c_str(), to.c_str(), nullptr);
    if (op == nullptr) return std::nullopt;
    PJ* norm = proj_normalize_for_visualization(ctx_, op);
    proj_destroy(op);
    if (norm == nullptr) return std::nullopt;
    const PJ_COORD out = proj_trans(norm, PJ_FWD, c);
    proj_destroy(norm);
    return out;
  }

  PJ_CONTEXT* ctx_;
};

// Double keys (location 34736) each take one value from `values` in order.
std::vector<las::Vlr> keys_with_doubles(std::vector<KeyEntry> numbers,
                                        const std::vector<std::pair<uint16_t, double>>& doubles) {
  // Each pair becomes a key at location 34736 with count 1, and its value index is its position.
  // In mississippi_feet_keys, for example, 3077 takes index 0 and 3092 takes index 5. All keys are
  // then sorted by id.
  std::vector<double> values;
  for (const auto& [id, value] : doubles) {
    numbers.push_back({id, 34736, 1, static_cast<uint16_t>(values.size())});
    values.push_back(value);
  }
  std::sort(numbers.begin(), numbers.end(),
            [](const KeyEntry& a, const KeyEntry& b) { return a.id < b.id; });
  // Returns the directory record followed by the doubles record.
  return {key_directory(numbers), double_params(values)};
}

// A survey in US feet tagged with a metre CRS's code and the unit key.
std::vector<las::Vlr> mississippi_feet_keys() {
  // Carries a metre CRS's code together with the unit key and projection parameters as doubles.
  // The reader must settle on 2255, with a definition PROJ finds equivalent to it.
  return keys_with_doubles({{1024, 0, 1, 1},
                            {2048, 0, 1, 4269},
                            {3072, 0, 1, 26995},
                            {3075, 0, 1, 1},
                            {3076, 0, 1, 9003}},
                           {{3077, 0.30480060960121924},
                            {3081, 29.5},
                            {3082, 2296583.333333333},
                            {3083, 0},
                            {3088, -90.333333333},
                            {3092, 0.99995}});
}

// A Lambert conic on NAD83(HARN) in international feet, given by parameters.
std::vector<las::Vlr> parameter_defined_keys(std::vector<KeyEntry> more = {}) {
  // Keys the caller adds go in first and the whole set is sorted by id later, so a vertical key
  // can be added.
  more.insert(more.end(), {{1024, 0, 1, 1},
                           {2048, 0, 1, 32767},
                           {2050, 0, 1, 6152},
                           {2054, 0, 1, 9102},
                           {3072, 0, 1, 32767},
                           {3074, 0, 1, 32767},
                           {3075, 0, 1, 8},
                           {3076, 0, 1, 9002}});
  // These values match the reference WKT below: the ellipsoid, parallels 43 and 45.5, origin
  // 41.75, central meridian -120.5, and the false easting in feet.
  return keys_with_doubles(more, {{2057, 6378137},
                                  {2059, 298.257222101},
                                  {3078, 43},
                                  {3079, 45.5},
                                  {3084, -120.5},
                                  {3085, 41.75},
                                  {3086, 399999.99999999994},
                                  {3087, 0}});
}

// When keys amend or replace a code, the reader must return a definition that PROJ reads as the
// intended CRS. Plain codes keep an empty definition, as the table at the end shows.
TEST(CrsReaderGeoTiff, KeysThatDefineOrAmendTheCrs) {
  ProjCheck proj;

  auto feet = read_crs_from_header(header_with(mississippi_feet_keys()));
  ASSERT_TRUE(feet.has_value()) << debug_text(feet.error());
  EXPECT_EQ(feet->horizontal, 2255) << "NAD83 / Mississippi West (ftUS)";
  // The definition itself, not just the code, must pass PROJ's equivalence test against EPSG 2255.
  EXPECT_TRUE(proj.equivalent_to_epsg(feet->definition, 2255)) << feet->definition;

  // GeoTIFF gives the false easting in the CRS's unit: 399999.99999999994 ft,
  // which no EPSG CRS has.
  auto lambert = read_crs_from_header(header_with(parameter_defined_keys()));
  ASSERT_TRUE(lambert.has_value()) << debug_text(lambert.error());
  EXPECT_EQ(lambert->horizontal, std::nullopt);
  const std::string reference =
      R"wkt(PROJCS["ref",GEOGCS["NAD83(HARN)",DATUM["NAD83_High_Accuracy_Reference_Network",)wkt"
      R"wkt(SPHEROID["GRS 1980",6378137,298.257222101],AUTHORITY["EPSG","6152"]],PRIMEM["Greenwich",)wkt"
      R"wkt(0],UNIT["degree",0.0174532925199433]],PROJECTION["Lambert_Conformal_Conic_2SP"],)wkt"
      R"wkt(PARAMETER["standard_parallel_1",43],PARAMETER["standard_parallel_2",45.5],)wkt"
      R"wkt(PARAMETER["latitude_of_origin",41.75],PARAMETER["central_meridian",-120.5],)wkt"
      R"wkt(PARAMETER["false_easting",399999.99999999994],PARAMETER["false_northing",0],)wkt"
      R"wkt(UNIT["foot",0.3048]])wkt";
  // Portland's longitude and latitude are taken into the reference CRS and then back through both
  // texts. Agreement to 1e-9 degrees shows the two definitions place points alike.
  auto portland = proj.from_lonlat(reference, -122.7, 45.5);
  ASSERT_TRUE(portland);
  auto got = proj.to_lonlat(lambert->definition, *portland);
  auto want = proj.to_lonlat(reference, *portland);
  ASSERT_TRUE(got && want) << lambert->definition;
  EXPECT_NEAR(got->lp.lam, want->lp.lam, 1e-9);
  EXPECT_NEAR(got->lp.phi, want->lp.phi, 1e-9);
  // The round trip must also return the starting longitude.
  EXPECT_NEAR(got->lp.lam, -122.7, 1e-9);

  // Model type 3 on geographic 4326 gives the earth-centred code 4978.
  auto earth_centred =
      read_crs_from_header(header_with({key_directory({{1024, 0, 1, 3}, {2048, 0, 1, 4326}})}));
  ASSERT_TRUE(earth_centred.has_value());
  EXPECT_EQ(earth_centred->horizontal, 4978);

  // UTM 17N parameters on a nameless datum of the WGS 84 ellipsoid, as a real
  // file has them: EPSG CRSs of several datums are as close, so none is named.
  auto nameless_datum = read_crs_from_header(header_with(
      keys_with_doubles({{1024, 0, 1, 1},
                         {2048, 0, 1, 32767},
                         {2050, 0, 1, 32767},
                         {2056, 0, 1, 7030},
                         {3072, 0, 1, 32767},
                         {3074, 0, 1, 32767},
                         {3075, 0, 1, 1},
                         {3076, 0, 1, 9001}},
                        {{3080, -81}, {3081, 0}, {3082, 500000}, {3083, 0}, {3092, 0.9996}})));
  ASSERT_TRUE(nameless_datum.has_value());
  EXPECT_EQ(nameless_datum->horizontal, std::nullopt);
  // Easting 500000 equals the false easting given, so the point must map onto the central
  // meridian, longitude -81.
  auto on_utm = proj.to_lonlat(nameless_datum->definition, proj_coord(500000, 4000000, 0, 0));
  ASSERT_TRUE(on_utm) << nameless_datum->definition;
  EXPECT_NEAR(on_utm->lp.lam, -81, 1e-9);

  // A nameless geographic CRS on a datum is that datum's geographic CRS.
  auto on_wgs84 = read_crs_from_header(
      header_with({key_directory({{1024, 0, 1, 2}, {2048, 0, 1, 32767}, {2050, 0, 1, 6326}})}));
  ASSERT_TRUE(on_wgs84.has_value());
  EXPECT_EQ(on_wgs84->horizontal, 4326);

  // Adding the vertical key to a parameter-defined CRS still sets the vertical code.
  auto with_vertical =
      read_crs_from_header(header_with(parameter_defined_keys({{4096, 0, 1, 5703}})));
  ASSERT_TRUE(with_vertical.has_value());
  EXPECT_EQ(with_vertical->vertical, 5703);

  const std::string unreadable = "UnreadableGeotiffCrs";
  // A unit key is ignored when it names the code's own unit or sits on a geographic code. A code
  // PROJ does not know, such as 1234, is returned unchecked. A user-defined code is unreadable
  // without parameters, with an unknown method, or without a datum or ellipsoid.
  const GeoCase cases[] = {
      {"unit key naming the code's own unit",
       {key_directory({{1024, 0, 1, 1}, {3072, 0, 1, 32633}, {3076, 0, 1, 9001}})},
       Crs{32633, std::nullopt, ""},
       ""},
      {"unit key on a geographic code",
       {key_directory({{1024, 0, 1, 2}, {2048, 0, 1, 4269}, {3076, 0, 1, 9003}})},
       Crs{4269, std::nullopt, ""},
       ""},
      {"a code PROJ does not know is taken as it stands",
       {key_directory({{3072, 0, 1, 1234}, {3076, 0, 1, 9003}})},
       Crs{1234, std::nullopt, ""},
       ""},
      {"user-defined code without parameters",
       {key_directory({{3072, 0, 1, 32767}})},
       std::nullopt,
       unreadable},
      {"user-defined with an unknown method",
       keys_with_doubles(
           {{1024, 0, 1, 1}, {2048, 0, 1, 4269}, {3072, 0, 1, 32767}, {3075, 0, 1, 5}},
           {{3088, 7.4}}),
       std::nullopt, unreadable},
      {"parameters without a datum or ellipsoid",
       keys_with_doubles({{1024, 0, 1, 1}, {3072, 0, 1, 32767}, {3075, 0, 1, 1}}, {{3088, -90}}),
       std::nullopt, unreadable},
  };
  for (const GeoCase& c : cases) expect_geo_case(c);
}

// message() is fixed per kind and carries no payload, so 3072 and U16(4) appear only in
// debug_text.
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

// Debug text writes doubles with a decimal point or an exponent. It escapes tab, control
// characters, NUL and U+0085, and keeps other non-ASCII letters as they are.
TEST(GeoTiffDataDebug, Forms) {
  EXPECT_EQ(debug_text(GeoTiffData{uint16_t{3}}), "U16(3)");
  EXPECT_EQ(debug_text(GeoTiffData{GeoTiffData::Doubles{}}), "Doubles([])");
  EXPECT_EQ(debug_text(GeoTiffData{GeoTiffData::Doubles{1.0, 0.5, 1e16}}),
            "Doubles([1.0, 0.5, 1e16])");
  // The s suffix keeps the embedded NUL inside the string.
  EXPECT_EQ(debug_text(GeoTiffData{"tab\there\x01\0 \xc2\x85 \xc3\xa9'"s}),
            R"(String("tab\there\u{1}\0 \u{85} é'"))");
}

}  // namespace
}  // namespace pointcloud::crs
