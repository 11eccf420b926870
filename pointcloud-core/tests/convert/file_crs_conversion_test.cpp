// Conversions of files whose CRS is given by GeoTIFF keys that define or amend
// it, or by a WKT without its own authority. Every expected position comes
// from PROJ itself, never from the converter's own CRS code.

#include <gtest/gtest.h>
#include <proj.h>
#include <proj_experimental.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "conversion_fixture.hpp"
#include "copc/reader.hpp"
#include "crs/crs_test_records.hpp"
#include "las/reader.hpp"
#include "pointcloud/convert/conversion.hpp"
#include "pointcloud/convert/input_file.hpp"
#include "pointcloud/convert/validation.hpp"
#include "pointcloud/crs/epsg_table.hpp"

namespace {

using pointcloud::crs::test::double_params;
using pointcloud::crs::test::key_directory;

constexpr uint16_t kDoubles = 34736;  // key location: an index into the double-params record
constexpr double kDegree = 0.0174532925199433;
constexpr const char* kNoSourceText =
    "Target EPSG set but source CRS could not be detected. Please specify the source EPSG code.";

struct ProjDeleter {
  void operator()(PJ* p) const { proj_destroy(p); }
  void operator()(PJ_CONTEXT* c) const { proj_context_destroy(c); }
};
using Pj = std::unique_ptr<PJ, ProjDeleter>;

PJ_CONTEXT* ctx() {
  static std::unique_ptr<PJ_CONTEXT, ProjDeleter> context(proj_context_create());
  return context.get();
}

// Anything proj_create reads: "EPSG:2255", a proj string, a WKT; null when
// missing or unreadable.
Pj crs_from(const std::optional<std::string>& definition) {
  if (!definition || definition->empty()) return nullptr;
  return Pj(proj_create(ctx(), definition->c_str()));
}

Pj epsg(uint16_t code) {
  return crs_from("EPSG:" + std::to_string(code));
}

struct Xyz {
  double x, y, z;
};

// PROJ's own transform, longitude before latitude; empty when a CRS is missing.
std::vector<Xyz> proj_transform(const PJ* from, const PJ* to, const std::vector<Xyz>& points) {
  if (from == nullptr || to == nullptr) return {};
  Pj op(proj_create_crs_to_crs_from_pj(ctx(), from, to, nullptr, nullptr));
  if (op) op.reset(proj_normalize_for_visualization(ctx(), op.get()));
  if (!op) {
    ADD_FAILURE() << "PROJ made no transform";
    return {};
  }
  std::vector<Xyz> out;
  for (const Xyz& p : points) {
    const PJ_COORD c = proj_trans(op.get(), PJ_FWD, proj_coord(p.x, p.y, p.z, 0));
    out.push_back({c.xyz.x, c.xyz.y, c.xyz.z});
  }
  return out;
}

// n x n points over a box, heights varying so that no cloud is flat.
std::vector<Xyz> grid(double x_min, double y_min, double x_max, double y_max, int n = 6) {
  std::vector<Xyz> out;
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      out.push_back({x_min + (x_max - x_min) * i / (n - 1), y_min + (y_max - y_min) * j / (n - 1),
                     100.0 + 10 * i + j});
    }
  }
  return out;
}

std::vector<Xyz> by_gps_time(std::vector<las::Point> points) {
  std::sort(points.begin(), points.end(),
            [](const las::Point& a, const las::Point& b) { return a.gps_time < b.gps_time; });
  std::vector<Xyz> out;
  for (const las::Point& p : points) out.push_back({p.x, p.y, p.z});
  return out;
}

// A LAS file of these points (gps time = index) with the given records, and
// its points as read back, on the file's millimetre grid.
struct Input {
  std::string path;
  std::vector<Xyz> points;
};

Input write_input(const std::string& name, const std::vector<Xyz>& points,
                  std::vector<las::Vlr> vlrs) {
  double x0 = points[0].x, y0 = points[0].y;
  for (const Xyz& p : points) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
  Input in;
  in.path = convert_test::write_las(name, points.size(), std::move(vlrs), std::floor(x0),
                                    std::floor(y0), [&](uint64_t i, las::Point& p) {
                                      p.x = points[i].x;
                                      p.y = points[i].y;
                                      p.z = points[i].z;
                                    });
  auto reader = las::Reader::open(*pointcloud::open_input_file(in.path));
  std::vector<las::Point> read;
  las::Point p;
  while (*(*reader)->read_point(p)) read.push_back(p);
  in.points = by_gps_time(std::move(read));
  return in;
}

// A run's error, or its output's WKT record and points in input order.
struct Output {
  std::optional<std::string> error;
  std::optional<std::string> wkt;
  std::vector<Xyz> points;
};

Output convert(const Input& in, const std::string& name, std::optional<uint16_t> target) {
  pointcloud::CrsOptions crs;
  crs.target_epsg = target;
  auto log = std::make_shared<convert_test::RunLog>();
  auto result = pointcloud::run_conversion(
      pointcloud::ConversionJob{std::make_unique<convert_test::RecordingReporter>(log), in.path,
                                ::testing::TempDir() + name, crs});
  Output out;
  if (!result) {
    out.error = result.error();
    return out;
  }
  auto reader = copc::open_reader(*pointcloud::open_input_file(*result));
  for (const las::Vlr& r : reader->header().vlrs) {
    if (r.user_id != "LASF_Projection" || r.record_id != 2112) continue;
    std::string text(r.data.begin(), r.data.end());
    while (!text.empty() && text.back() == '\0') text.pop_back();
    out.wkt = text;
  }
  std::vector<las::Point> read;
  auto it = copc::query_points(*reader, copc::LodSelection::all(), copc::BoundsSelection::all());
  las::Point p;
  while (*copc::next_point(*it, p)) read.push_back(p);
  out.points = by_gps_time(std::move(read));
  return out;
}

// Every point within `tolerance` of PROJ's on x and y, and on z when asked.
testing::AssertionResult near_points(const std::vector<Xyz>& got, const std::vector<Xyz>& want,
                                     double tolerance, std::optional<double> z_tolerance = {}) {
  if (got.size() != want.size() || got.empty()) {
    return testing::AssertionFailure() << got.size() << " points, PROJ gives " << want.size();
  }
  for (size_t i = 0; i < got.size(); ++i) {
    const bool near = std::fabs(got[i].x - want[i].x) <= tolerance &&
                      std::fabs(got[i].y - want[i].y) <= tolerance &&
                      (!z_tolerance || std::fabs(got[i].z - want[i].z) <= *z_tolerance);
    if (!near) {
      std::ostringstream text;
      text << std::setprecision(12) << "point " << i << " is (" << got[i].x << ", " << got[i].y
           << ", " << got[i].z << "), PROJ gives (" << want[i].x << ", " << want[i].y << ", "
           << want[i].z << ")";
      return testing::AssertionFailure() << text.str();
    }
  }
  return testing::AssertionSuccess();
}

// A NAD83(HARN) geographic position in WGS 84: PROJ shifts it by about a
// metre, while the proj4 definitions the reprojection uses leave NAD83(HARN)
// unshifted. Either way is accepted; a wrong projection is hundreds of metres off.
testing::AssertionResult near_harn_in_wgs84(const std::vector<Xyz>& got, const PJ* source,
                                            const std::vector<Xyz>& input) {
  auto shifted = near_points(got, proj_transform(source, epsg(4326).get(), input), 1e-6);
  if (shifted) return shifted;
  if (near_points(got, proj_transform(source, epsg(4152).get(), input), 1e-6)) {
    return testing::AssertionSuccess();
  }
  return shifted;
}

std::optional<uint16_t> validated_code(const std::string& path) {
  auto v = pointcloud::validate_file(path);
  EXPECT_TRUE(v) << v.error();
  return v ? v->epsg_code : std::nullopt;
}

// Guards against the unit and parameter keys being ignored: the named metre
// CRS (EPSG:26995) read for a file in US survey feet puts it in New Jersey
// and tags it with the wrong CRS.
TEST(FileCrsConversion, UnitKeysAmendANamedMetreCrsIntoItsFeetVariant) {
  const std::vector<double> doubles = {0.30480060960121924, 29.5,   2296583.333333333, 0,
                                       -90.333333333,       0.99995};
  const Input in = write_input("crs_ms_west_ftus.las", grid(2045001, 1267501, 2049993, 1272499),
                               {key_directory({{1024, 0, 1, 1},
                                               {2048, 0, 1, 4269},
                                               {3072, 0, 1, 26995},
                                               {3075, 0, 1, 1},
                                               {3076, 0, 1, 9003},
                                               {3077, kDoubles, 1, 0},
                                               {3081, kDoubles, 1, 1},
                                               {3082, kDoubles, 1, 2},
                                               {3083, kDoubles, 1, 3},
                                               {3088, kDoubles, 1, 4},
                                               {3092, kDoubles, 1, 5}}),
                                double_params(doubles)});
  EXPECT_EQ(validated_code(in.path), 2255);

  const Output kept = convert(in, "crs_ms_west_ftus.copc.laz", std::nullopt);
  EXPECT_FALSE(kept.error) << *kept.error;
  const Pj written = crs_from(kept.wkt);
  EXPECT_TRUE(written && proj_is_equivalent_to(written.get(), epsg(2255).get(), PJ_COMP_EQUIVALENT))
      << "WKT record: " << kept.wkt.value_or("(none)");

  // Near -91.15, 32.98: Mississippi.
  const Output geo = convert(in, "crs_ms_west_ftus_4326.copc.laz", 4326);
  EXPECT_FALSE(geo.error) << *geo.error;
  EXPECT_TRUE(
      near_points(geo.points, proj_transform(epsg(2255).get(), epsg(4326).get(), in.points), 1e-6));
}

// NAD83(HARN) Lambert conic conformal (2SP), parallels 43 and 45.5, origin
// 41.75 N 120.5 W, false easting 121920 m, in international feet: built here
// apart from the keys. Not EPSG:2994, whose false easting is 400000 m.
Pj oregon_reference() {
  const Pj base = epsg(4152);
  const Pj conversion(proj_create_conversion_lambert_conic_conformal_2sp(
      ctx(), 41.75, -120.5, 43, 45.5, 121920, 0, "degree", kDegree, "metre", 1));
  const Pj cs(proj_create_cartesian_2D_cs(ctx(), PJ_CART2D_EASTING_NORTHING, "foot", 0.3048));
  return Pj(proj_create_projected_crs(ctx(), "Oregon Lambert (ft), false easting 121920 m",
                                      base.get(), conversion.get(), cs.get()));
}

// Guards against a CRS defined by its parameters (user-defined codes 32767)
// being dropped: today the output has no CRS record and a reprojection fails
// with "Unknown EPSG code: 32767".
TEST(FileCrsConversion, CrsDefinedByKeyParameters) {
  const Pj reference = oregon_reference();
  ASSERT_TRUE(reference);
  const std::vector<double> doubles = {6378137, 298.257222101,      43, 45.5, -120.5,
                                       41.75,   399999.99999999994, 0};
  // Around Portland, projected from NAD83(HARN) longitudes and latitudes.
  const Input in = write_input(
      "crs_oregon_keys.las",
      proj_transform(epsg(4152).get(), reference.get(), grid(-122.9, 45.3, -122.5, 45.7)),
      {key_directory({{1024, 0, 1, 1},
                      {2048, 0, 1, 32767},
                      {2050, 0, 1, 6152},
                      {2054, 0, 1, 9102},
                      {2057, kDoubles, 1, 0},
                      {2059, kDoubles, 1, 1},
                      {3072, 0, 1, 32767},
                      {3074, 0, 1, 32767},
                      {3075, 0, 1, 8},
                      {3076, 0, 1, 9002},
                      {3078, kDoubles, 1, 2},
                      {3079, kDoubles, 1, 3},
                      {3084, kDoubles, 1, 4},
                      {3085, kDoubles, 1, 5},
                      {3086, kDoubles, 1, 6},
                      {3087, kDoubles, 1, 7}}),
       double_params(doubles)});
  auto v = pointcloud::validate_file(in.path);
  ASSERT_TRUE(v) << v.error();
  EXPECT_TRUE(v->has_crs);
  EXPECT_FALSE(v->epsg_code) << "EPSG code " << *v->epsg_code;  // none is equivalent

  // Compared by where it puts the points, datum included, not by its text.
  const Output kept = convert(in, "crs_oregon_keys.copc.laz", std::nullopt);
  EXPECT_FALSE(kept.error) << *kept.error;
  const Pj written = crs_from(kept.wkt);
  const Pj wgs84 = epsg(4326);
  EXPECT_TRUE(near_points(proj_transform(written.get(), wgs84.get(), in.points),
                          proj_transform(reference.get(), wgs84.get(), in.points), 1e-8))
      << "WKT record: " << kept.wkt.value_or("(none)");

  const Output geo = convert(in, "crs_oregon_keys_4326.copc.laz", 4326);
  EXPECT_FALSE(geo.error) << *geo.error;
  EXPECT_TRUE(near_harn_in_wgs84(geo.points, reference.get(), in.points));
}

// Guards against the model type key being ignored: earth-centred X, Y, Z read
// as geographic WGS 84 are neither degrees nor heights.
TEST(FileCrsConversion, GeocentricKeys) {
  // Around Dakar: low enough that Z fits the fixture's grid, which has no z offset.
  const Input in = write_input(
      "crs_geocentric.las",
      proj_transform(epsg(4979).get(), epsg(4978).get(), grid(-17.6, 14.2, -16.6, 15.2)),
      {key_directory({{1024, 0, 1, 3}, {2048, 0, 1, 4326}})});
  EXPECT_EQ(validated_code(in.path), 4978);

  const Output kept = convert(in, "crs_geocentric.copc.laz", std::nullopt);
  EXPECT_FALSE(kept.error) << *kept.error;
  const Pj written = crs_from(kept.wkt);
  EXPECT_EQ(written ? proj_get_type(written.get()) : PJ_TYPE_UNKNOWN, PJ_TYPE_GEOCENTRIC_CRS)
      << "WKT record: " << kept.wkt.value_or("(none)");
  EXPECT_TRUE(written && proj_is_equivalent_to(written.get(), epsg(4978).get(), PJ_COMP_EQUIVALENT))
      << "WKT record: " << kept.wkt.value_or("(none)");

  // Heights too: above the ellipsoid, as PROJ gives them.
  const Output geo = convert(in, "crs_geocentric_4326.copc.laz", 4326);
  EXPECT_FALSE(geo.error) << *geo.error;
  EXPECT_TRUE(near_points(geo.points, proj_transform(epsg(4978).get(), epsg(4326).get(), in.points),
                          1e-6, 0.002));
}

// Guards against a WKT without an authority of its own being read as the code
// of its last number: the ESRI form of EPSG:2994 ends in its foot's 0.3048,
// and EPSG:3048 puts these Oregon points in East Africa.
TEST(FileCrsConversion, WktWithoutItsOwnAuthority) {
  const Pj oregon = epsg(2994);
  ASSERT_TRUE(oregon);
  const char* esri = proj_as_wkt(ctx(), oregon.get(), PJ_WKT1_ESRI, nullptr);
  ASSERT_NE(esri, nullptr);
  const std::string wkt = esri;
  ASSERT_EQ(wkt.find("AUTHORITY"), std::string::npos) << wkt;
  const Input in =
      write_input("crs_esri_2994.las",
                  proj_transform(epsg(4152).get(), oregon.get(), grid(-122.9, 45.3, -122.5, 45.7)),
                  {pointcloud::crs::test::wkt_record(wkt)});
  const auto code = validated_code(in.path);
  EXPECT_TRUE(!code || *code == 2994) << "EPSG code " << *code;

  const Output kept = convert(in, "crs_esri_2994.copc.laz", std::nullopt);
  EXPECT_FALSE(kept.error) << *kept.error;
  EXPECT_EQ(kept.wkt, wkt);

  // Refusing to guess is fine; a wrong place is not.
  const Output geo = convert(in, "crs_esri_2994_4326.copc.laz", 4326);
  if (geo.error) {
    EXPECT_EQ(*geo.error, kNoSourceText);
  } else {
    EXPECT_TRUE(near_harn_in_wgs84(geo.points, oregon.get(), in.points));
  }
}

// Guards the common case while the above changes: a named projected code
// alone still gives the table's WKT, byte for byte.
TEST(FileCrsConversion, NamedProjectedCodeUnchanged) {
  const std::string path = convert_test::write_las(
      "crs_utm33.las", 200, {key_directory({{1024, 0, 1, 1}, {3072, 0, 1, 32633}})});
  EXPECT_EQ(validated_code(path), 32633);
  const Output kept = convert({path, {}}, "crs_utm33.copc.laz", std::nullopt);
  ASSERT_FALSE(kept.error) << *kept.error;
  EXPECT_EQ(kept.wkt, pointcloud::crs::epsg_definition(32633)->wkt);
}

}  // namespace
