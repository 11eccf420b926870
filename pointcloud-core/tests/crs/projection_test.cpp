/*
 * Tests building projections from EPSG codes, transforming single points between them, and
 * reprojecting lists of point groups. projection_for_epsg takes a code and an optional explicit
 * definition, and Transformer::create joins two projections. transform uses the library's
 * convention of radians for geographic coordinates, while transform_file_point takes and returns
 * degrees. reproject_groups_with runs the group walk over any callable in place of the library, so
 * a test can record exactly what is handed over.
 */
#include "pointcloud/crs/projection.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "convert/crs/reproject_groups_with.hpp"

namespace pointcloud::crs {
namespace {

using kelvora::Vector;

constexpr const char* kWgs84 = "+proj=longlat +datum=WGS84 +no_defs";

// Both helpers report the error text through the test before unwrapping, so a failed setup names
// its cause.
Projection projection(uint16_t code) {
  auto p = projection_for_epsg(code, std::nullopt);
  EXPECT_TRUE(p.has_value()) << p.error();
  return std::move(p).value();
}

Transformer transformer(const Projection& from, const Projection& to) {
  auto t = Transformer::create(from, to);
  EXPECT_TRUE(t.has_value()) << t.error().debug_text();
  return std::move(t).value();
}

TEST(ProjectionForEpsg, DefinitionsAndErrorTexts) {
  auto vertical = projection_for_epsg(5703, std::nullopt);
  ASSERT_FALSE(vertical.has_value());
  // 5703 is absent from the table, so no projection can be built for it without an explicit
  // definition.
  EXPECT_EQ(vertical.error(), "Unknown EPSG code: 5703");

  // An explicit definition needs no table entry, and definition returns it unchanged.
  auto explicit_wgs84 = projection_for_epsg(1, std::string(kWgs84));
  ASSERT_TRUE(explicit_wgs84.has_value()) << explicit_wgs84.error();
  EXPECT_TRUE(explicit_wgs84->is_geographic());
  EXPECT_EQ(explicit_wgs84->definition(), kWgs84);

  // An explicit definition replaces the table entry even for a known code. An invalid one fails
  // with the code in the prefix and the library's text after it, instead of falling back to the
  // table.
  auto rejected = projection_for_epsg(32633, std::string("+proj=utm +zone=99"));
  ASSERT_FALSE(rejected.has_value());
  const std::string prefix = "Failed to create projection for EPSG:32633: ";
  EXPECT_EQ(rejected.error().rfind(prefix, 0), 0u) << rejected.error();
  EXPECT_GT(rejected.error().size(), prefix.size());

  auto garbage = projection_for_epsg(4326, std::string("not a definition"));
  ASSERT_FALSE(garbage.has_value());
  EXPECT_EQ(garbage.error().rfind("Failed to create projection for EPSG:4326: ", 0), 0u);

  EXPECT_FALSE(projection(32633).is_geographic());
  EXPECT_TRUE(projection(4326).is_geographic());
}

// (500000, 5500000) in UTM 33N is 15 E, 49.652542922 N, and (932965.0597,
// 5517306.7404) in UTM 32N.
TEST(Transformer, UtmAndWgs84BothWaysInFileCoordinates) {
  Projection utm33 = projection(32633);
  Projection utm32 = projection(32632);
  Projection wgs84 = projection(4326);

  auto to_geo = transformer(utm33, wgs84).transform_file_point({500000, 5500000, 100});
  ASSERT_TRUE(to_geo.has_value());
  // 1e-7 degree is about a centimetre.
  EXPECT_NEAR(to_geo->x, 15.0, 1e-7);
  EXPECT_NEAR(to_geo->y, 49.652542922, 1e-7);
  // The height passes through, so 100 in gives 100 out within 1e-6.
  EXPECT_NEAR(to_geo->z, 100, 1e-6);

  auto to_utm = transformer(wgs84, utm33).transform_file_point({15.0, 49.652542922, 100});
  ASSERT_TRUE(to_utm.has_value());
  EXPECT_NEAR(to_utm->x, 500000, 0.01);
  EXPECT_NEAR(to_utm->y, 5500000, 0.01);

  auto to_32 = transformer(utm33, utm32).transform_file_point({500000, 5500000, 0});
  ASSERT_TRUE(to_32.has_value());
  EXPECT_NEAR(to_32->x, 932965.0597, 0.01);
  EXPECT_NEAR(to_32->y, 5517306.7404, 0.01);

  auto back = transformer(utm32, utm33).transform_file_point(*to_32);
  ASSERT_TRUE(back.has_value());
  EXPECT_NEAR(back->x, 500000, 0.01);
  EXPECT_NEAR(back->y, 5500000, 0.01);
}

TEST(Transformer, LibraryConventionIsRadians) {
  Projection utm33 = projection(32633);
  Projection wgs84 = projection(4326);

  auto to_geo = transformer(utm33, wgs84).transform({500000, 5500000, 0});
  ASSERT_TRUE(to_geo.has_value());
  // transform returns geographic output in radians, so 15 degrees comes back as about 0.2618.
  EXPECT_NEAR(to_geo->x, degrees_to_radians(15.0), 1e-9);
  EXPECT_NEAR(to_geo->y, degrees_to_radians(49.652542922), 1e-9);

  auto to_utm = transformer(wgs84, utm33)
                    .transform({degrees_to_radians(15.0), degrees_to_radians(49.652542922), 0});
  ASSERT_TRUE(to_utm.has_value());
  EXPECT_NEAR(to_utm->x, 500000, 0.01);
  EXPECT_NEAR(to_utm->y, 5500000, 0.01);

  // Projected to projected: nothing to convert, both forms agree exactly.
  Projection utm32 = projection(32632);
  Transformer t = transformer(utm33, utm32);
  auto a = t.transform({500000, 5500000, 7});
  auto b = t.transform_file_point({500000, 5500000, 7});
  ASSERT_TRUE(a.has_value() && b.has_value());
  EXPECT_EQ(*a, *b);
}

TEST(Transformer, FailureCarriesTheLibraryText) {
  Projection wgs84 = projection(4326);
  Projection utm33 = projection(32633);
  Transformer t = transformer(wgs84, utm33);
  // A latitude of 200 degrees is out of range, so the library rejects the point.
  auto bad = t.transform_file_point({15.0, 200.0, 0});
  ASSERT_FALSE(bad.has_value());
  EXPECT_NE(bad.error().code, 0);
  EXPECT_FALSE(bad.error().message.empty());
  EXPECT_EQ(bad.error().debug_text().rfind("ProjError { code: ", 0), 0u);
  // A failure leaves the transformer usable.
  EXPECT_TRUE(t.transform_file_point({15.0, 49.652542922, 0}).has_value());
}

TEST(ReprojectGroups, ShapeAndEmptyLists) {
  Projection wgs84 = *Projection::from_proj4(kWgs84);
  Projection utm33 = projection(32633);
  // An empty list gives an empty result, not an error.
  auto empty = reproject_groups({}, wgs84, utm33, 1.0);
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());

  auto out = reproject_groups({{}, {{15.0, 49.652542922, 10}, {15.0, 49.652542922, 20}}, {}}, wgs84,
                              utm33, 1.0);
  ASSERT_TRUE(out.has_value()) << out.error();
  ASSERT_EQ(out->size(), 3u);
  // Empty groups keep their place, so group positions in the output match those in the input.
  EXPECT_TRUE((*out)[0].empty());
  EXPECT_TRUE((*out)[2].empty());
  ASSERT_EQ((*out)[1].size(), 2u);
  // Points come back as arrays indexed x, y, z. 15 E lies on the central meridian of UTM 33N, so
  // it maps to x 500000.
  EXPECT_NEAR((*out)[1][0][0], 500000, 0.01);
  EXPECT_NEAR((*out)[1][0][1], 5500000, 0.01);
  EXPECT_NEAR((*out)[1][1][2], 20, 1e-6);

  // A geographic target gives degrees again, as the model and files hold them.
  auto geo = reproject_groups({{{10.0, 50.0, 1}}}, wgs84, projection(4326), 1.0);
  ASSERT_TRUE(geo.has_value()) << geo.error();
  EXPECT_NEAR((*geo)[0][0][0], 10.0, 1e-9);
  EXPECT_NEAR((*geo)[0][0][1], 50.0, 1e-9);
}

TEST(ReprojectGroups, RadiansHandOverZFactorAndFirstFailure) {
  std::vector<Vector> seen;
  auto library = [&](const Vector& p) -> kelvora::Expected<Vector, TransformError> {
    seen.push_back(p);
    if (p.z < 0) return kelvora::unexpected(TransformError{2049, "Invalid coordinate"});
    return Vector{p.x * 1000, p.y * 1000, p.z + 0.5};
  };

  // With the flag false, the callable's output is not turned back into degrees, and z comes back
  // as 3.0 + 0.5 = 3.5.
  auto out = reproject_groups_with(GeometryList{{{10.0, 50.0, 3.0}}}, library, false, 1.0);
  ASSERT_TRUE(out.has_value());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].x, 0.17453292519943295);
  EXPECT_EQ(seen[0].y, 0.8726646259971648);
  EXPECT_EQ(seen[0].z, 3.0);
  EXPECT_EQ((*out)[0][0][2], 3.5);

  auto doubled = reproject_groups_with(GeometryList{{{10.0, 50.0, 3.0}}}, library, false, 2.0);
  ASSERT_TRUE(doubled.has_value());
  // The z factor acts on the library's result: (3.0 + 0.5) * 2 = 7.0, not 3.0 * 2 + 0.5 = 6.5.
  EXPECT_EQ((*doubled)[0][0][2], 7.0);
  EXPECT_EQ((*doubled)[0][0][0], 0.17453292519943295 * 1000) << "x and y are not scaled";

  seen.clear();
  auto failed = reproject_groups_with(GeometryList{{{1, 1, 1}, {2, 2, 2}}, {{3, 3, 3}, {4, 4, -1}}},
                                      library, false, 1.0);
  ASSERT_FALSE(failed.has_value());
  // All four points across both groups reach the callable, and the failure comes from the last
  // one, whose z is -1.
  EXPECT_EQ(seen.size(), 4u);
  // The error text is the prefix followed by the error's debug form, with the message in escaped
  // quotes.
  EXPECT_EQ(failed.error(),
            "Projection transform failed: ProjError { code: 2049, message: \"Invalid coordinate\" "
            "}");
}

TEST(ReprojectGroups, LibraryFailureEndsTheCall) {
  Projection wgs84 = *Projection::from_proj4(kWgs84);
  // The first group converts, but the second group's latitude of 200 makes the library fail. The
  // whole call then returns that error instead of partial groups.
  auto out = reproject_groups({{{15.0, 49.0, 0}}, {{15.0, 200.0, 0}}}, wgs84, projection(32633), 1);
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(out.error().rfind("Projection transform failed: ProjError { code: ", 0), 0u)
      << out.error();
}

}  // namespace
}  // namespace pointcloud::crs
