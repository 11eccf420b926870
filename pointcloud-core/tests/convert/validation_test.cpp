/*
 * Checks validate_file against fixture files and failing paths, is_copc_file on header records,
 * validate_epsg, and the JSON forms of both results. Each fixture row lists the expected COPC
 * flag, CRS presence, EPSG presence, point count, format and message. A file with no CRS gets the
 * no-CRS warning, and a COPC file gets the already-COPC message.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "pointcloud/convert/validation.hpp"

namespace {

// Joins the KELVORA_FIXTURES_DIR macro and a file name into a fixture path.
std::string fixture(const std::string& name) {
  return std::string(KELVORA_FIXTURES_DIR) + "/" + name;
}

TEST(ValidateFile, RealFiles) {
  struct Case {
    const char* file;
    bool is_copc;
    bool has_crs;
    bool has_code;
    uint64_t points;
    uint8_t format;
    const char* message;  // nullptr: none
  };
  const char* kNoCrs = "Warning: No CRS information found. Output may not display correctly.";
  const Case cases[] = {
      // Its WKT names no CRS code (only its unit's), and the WKT record wins.
      {"lazperf_autzen_trim.las", false, true, false, 110000, 3, nullptr},
      // Its keys define UTM 17N on a nameless datum: a CRS, but no EPSG code.
      {"liblas_srs_utm17.las", false, true, false, 10, 1, nullptr},
      {"lazperf_autzen_trim.laz", false, true, false, 110000, 3, nullptr},
      {"laspy_simple.copc.laz", true, true, true, 1065, 7, "File is already in COPC format"},
      {"laspy_1_4_w_evlr.laz", false, true, true, 1000, 6, nullptr},
      {"liblas_1.2-with-color.las", false, false, false, 1065, 3, kNoCrs},

      {"lazperf_rand1_6.las", false, false, false, 50000, 6, kNoCrs},
      {"laspy_1_4_w_evlr.las", false, true, true, 1000, 6, nullptr},
  };
  // Every fixture validates. The rows differ only in their fields, and the message text is
  // compared only when a row expects one.
  for (const auto& c : cases) {
    auto v = pointcloud::validate_file(fixture(c.file));
    ASSERT_TRUE(v) << c.file << ": " << v.error();
    EXPECT_TRUE(v->valid);
    EXPECT_EQ(v->is_copc, c.is_copc) << c.file;
    EXPECT_EQ(v->has_crs, c.has_crs) << c.file;
    EXPECT_EQ(v->epsg_code.has_value(), c.has_code) << c.file;
    EXPECT_EQ(v->point_count, c.points) << c.file;
    EXPECT_EQ(v->point_format, c.format) << c.file;
    EXPECT_GT(v->file_size, 0u);
    EXPECT_EQ(v->message.has_value(), c.message != nullptr) << c.file;
    if (c.message) {
      EXPECT_EQ(*v->message, c.message) << c.file;
    }
  }
}

TEST(ValidateFile, Failures) {
  // A missing path is named in its error. A text file and a directory both fail with the Invalid
  // file prefix.
  EXPECT_EQ(pointcloud::validate_file("/no/such.las").error(), "File not found: /no/such.las");
  const std::string text_file = ::testing::TempDir() + "not_a_las.las";
  std::ofstream(text_file) << "hello, this is not a point cloud at all, just some text\n";
  auto v = pointcloud::validate_file(text_file);
  ASSERT_FALSE(v);
  EXPECT_EQ(v.error().rfind("Invalid file: ", 0), 0u) << v.error();
  auto dir = pointcloud::validate_file(::testing::TempDir());
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().rfind("Invalid file: ", 0), 0u) << dir.error();
}

// Only VLRs count, and an upper-case COPC user id and an EVLR whose user id is copc are both
// rejected. Of the two LASF_Spec records, only the second, id 5 with lower-case copc in its
// description, makes the header count as COPC.
TEST(IsCopcFile, UserIdAndSpecDescription) {
  las::Header h;
  EXPECT_FALSE(pointcloud::is_copc_file(h));
  h.vlrs.push_back({"LASF_Spec", 4, "COPC in capitals", {}});
  EXPECT_FALSE(pointcloud::is_copc_file(h));
  h.vlrs.push_back({"LASF_Spec", 5, "about copc", {}});
  EXPECT_TRUE(pointcloud::is_copc_file(h));
  las::Header upper;
  upper.vlrs.push_back({"COPC", 1, "", {}});
  EXPECT_FALSE(pointcloud::is_copc_file(upper));
  las::Header evlr_only;
  evlr_only.evlrs.push_back({"copc", 1000, "", {}});
  EXPECT_FALSE(pointcloud::is_copc_file(evlr_only));
}

// Unknown codes, 0 included, give valid false and a JSON null name. A known code gives its name,
// as for 5703 and 32633.
TEST(ValidateEpsg, KnownBuiltInAndUnknownCodes) {
  EXPECT_EQ(pointcloud::to_json(pointcloud::validate_epsg(5703)),
            R"({"valid":true,"code":5703,"name":"NAVD88 height"})");
  EXPECT_EQ(pointcloud::to_json(pointcloud::validate_epsg(1)),
            R"({"valid":false,"code":1,"name":null})");
  EXPECT_EQ(pointcloud::to_json(pointcloud::validate_epsg(0)),
            R"({"valid":false,"code":0,"name":null})");
  auto utm = pointcloud::validate_epsg(32633);
  EXPECT_TRUE(utm.valid);
  EXPECT_EQ(*utm.name, "WGS 84 / UTM zone 33N");
}

// Fields serialize in the order the aggregate lists them, with camelCase keys and an absent
// message written as null.
TEST(FileValidationJson, KeyOrder) {
  pointcloud::FileValidation v{true, false, true, 32633, 10, 6, 1234, std::nullopt};
  EXPECT_EQ(pointcloud::to_json(v),
            R"({"valid":true,"isCopc":false,"hasCrs":true,"epsgCode":32633,"pointCount":10,)"
            R"("pointFormat":6,"fileSize":1234,"message":null})");
}

}  // namespace
