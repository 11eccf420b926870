/*
 * Maps the projection method of a normalised GeoTIFF definition to the matching PROJ conversion
 * constructor. Each parameter is gathered once, from the first of several key ids that the
 * definition holds. Missing parameters default to 0, except the scale, which defaults to 1, and
 * the rectified grid angle, which defaults to 90. False easting and northing are divided into the
 * caller's unit. The result is null when any parameter is not finite or when the method has no
 * case in the switch.
 */
#include "convert/crs/geotiff_conversion.hpp"

#include <geokeys.h>
#include <geovalues.h>
#include <proj_experimental.h>

#include <cmath>
#include <initializer_list>

namespace pointcloud::crs {
namespace {

// The first parameter of `defn` stored under one of `ids`: GeoTIFF names the
// same quantity differently from one method to the next.
double parameter(const GTIFDefn& defn, std::initializer_list<int> ids, double fallback) {
  // The ids are tried in the order given, so an earlier id wins wherever it sits among the
  // definition's slots. For {ProjNatOriginLatGeoKey, ProjFalseOriginLatGeoKey} with only the
  // second present, the second's value is returned.
  for (int id : ids) {
    for (int i = 0; i < MAX_GTIF_PROJPARMS; ++i) {
      if (defn.ProjParmId[i] == id) return defn.ProjParm[i];
    }
  }
  return fallback;
}

// Tests for the key's presence rather than its value, because a stored 0 and a missing key both
// read as 0 through parameter.
bool has_parameter(const GTIFDefn& defn, int id) {
  for (int i = 0; i < MAX_GTIF_PROJPARMS; ++i) {
    if (defn.ProjParmId[i] == id) return true;
  }
  return false;
}

}  // namespace

PjPtr conversion_from_geotiff(PJ_CONTEXT* ctx, const GTIFDefn& defn, const char* unit_name,
                              double unit_in_metres) {
  const double lat =
      parameter(defn, {ProjNatOriginLatGeoKey, ProjFalseOriginLatGeoKey, ProjCenterLatGeoKey}, 0.0);
  const double lon = parameter(defn,
                               {ProjNatOriginLongGeoKey, ProjFalseOriginLongGeoKey,
                                ProjCenterLongGeoKey, ProjStraightVertPoleLongGeoKey},
                               0.0);
  const double k = parameter(defn, {ProjScaleAtNatOriginGeoKey, ProjScaleAtCenterGeoKey}, 1.0);
  const double sp1 = parameter(defn, {ProjStdParallel1GeoKey}, 0.0);
  const double sp2 = parameter(defn, {ProjStdParallel2GeoKey}, 0.0);
  const double azimuth = parameter(defn, {ProjAzimuthAngleGeoKey}, 0.0);
  // The grid angle defaults to 90 rather than 0 when the key is absent.
  const double skew = parameter(defn, {ProjRectifiedGridAngleGeoKey}, 90.0);
  // Lengths in the definition are metres; the conversion states them in the
  // CRS's own unit, as WKT readers expect.
  const double fe =
      parameter(defn,
                {ProjFalseEastingGeoKey, ProjFalseOriginEastingGeoKey, ProjCenterEastingGeoKey},
                0.0) /
      unit_in_metres;
  // For example, a false northing of 3048 metres in a unit of 0.3048 m becomes 10000.
  const double fn =
      parameter(defn,
                {ProjFalseNorthingGeoKey, ProjFalseOriginNorthingGeoKey, ProjCenterNorthingGeoKey},
                0.0) /
      unit_in_metres;
  // If unit_in_metres is 0, the quotients above are infinite or NaN, and this check rejects them
  // along with any non-finite key value.
  for (double v : {lat, lon, k, sp1, sp2, azimuth, skew, fe, fn}) {
    if (!std::isfinite(v)) return nullptr;
  }
  // These short aliases keep each constructor call compact. The angle unit is always degrees, and
  // the length unit is always the caller's.
  const auto* u = unit_name;
  const double m = unit_in_metres;
  const auto* d = kDegreeName;
  const double r = kDegreeInRadians;

  switch (defn.CTProjection) {
    case CT_TransverseMercator:
      return PjPtr(
          proj_create_conversion_transverse_mercator(ctx, lat, lon, k, fe, fn, d, r, u, m));
    case CT_TransvMercator_SouthOriented:
      return PjPtr(proj_create_conversion_transverse_mercator_south_oriented(ctx, lat, lon, k, fe,
                                                                             fn, d, r, u, m));
    case CT_ObliqueMercator:
      return PjPtr(proj_create_conversion_hotine_oblique_mercator_variant_a(
          ctx, lat, lon, azimuth, skew, k, fe, fn, d, r, u, m));
    case CT_HotineObliqueMercatorAzimuthCenter:
      return PjPtr(proj_create_conversion_hotine_oblique_mercator_variant_b(
          ctx, lat, lon, azimuth, skew, k, fe, fn, d, r, u, m));
    case CT_ObliqueMercator_Laborde:
      return PjPtr(proj_create_conversion_laborde_oblique_mercator(ctx, lat, lon, azimuth, k, fe,
                                                                   fn, d, r, u, m));
    case CT_Mercator:
      // A standard parallel makes it the two-parallel form.
      if (has_parameter(defn, ProjStdParallel1GeoKey)) {
        // Variant B takes the first standard parallel in place of the origin latitude and has no
        // scale factor. Without that key, variant A uses the origin latitude and the scale.
        return PjPtr(proj_create_conversion_mercator_variant_b(ctx, sp1, lon, fe, fn, d, r, u, m));
      }
      return PjPtr(proj_create_conversion_mercator_variant_a(ctx, lat, lon, k, fe, fn, d, r, u, m));
    case CT_LambertConfConic_2SP:
      return PjPtr(proj_create_conversion_lambert_conic_conformal_2sp(ctx, lat, lon, sp1, sp2, fe,
                                                                      fn, d, r, u, m));
    case CT_LambertConfConic_1SP:
      return PjPtr(
          proj_create_conversion_lambert_conic_conformal_1sp(ctx, lat, lon, k, fe, fn, d, r, u, m));
    case CT_AlbersEqualArea:
      return PjPtr(
          proj_create_conversion_albers_equal_area(ctx, lat, lon, sp1, sp2, fe, fn, d, r, u, m));
    case CT_EquidistantConic:
      return PjPtr(
          proj_create_conversion_equidistant_conic(ctx, lat, lon, sp1, sp2, fe, fn, d, r, u, m));
    case CT_LambertAzimEqualArea:
      return PjPtr(
          proj_create_conversion_lambert_azimuthal_equal_area(ctx, lat, lon, fe, fn, d, r, u, m));
    case CT_AzimuthalEquidistant:
      return PjPtr(proj_create_conversion_azimuthal_equidistant(ctx, lat, lon, fe, fn, d, r, u, m));
    case CT_Stereographic:
      return PjPtr(proj_create_conversion_stereographic(ctx, lat, lon, k, fe, fn, d, r, u, m));
    case CT_PolarStereographic:
      return PjPtr(proj_create_conversion_polar_stereographic_variant_a(ctx, lat, lon, k, fe, fn, d,
                                                                        r, u, m));
    case CT_ObliqueStereographic:
      return PjPtr(
          proj_create_conversion_oblique_stereographic(ctx, lat, lon, k, fe, fn, d, r, u, m));
    case CT_Equirectangular:
      // Both cylindrical cases take the first standard parallel as their latitude and ignore lat
      // and k.
      return PjPtr(
          proj_create_conversion_equidistant_cylindrical(ctx, sp1, lon, fe, fn, d, r, u, m));
    case CT_CylindricalEqualArea:
      return PjPtr(
          proj_create_conversion_lambert_cylindrical_equal_area(ctx, sp1, lon, fe, fn, d, r, u, m));
    case CT_CassiniSoldner:
      return PjPtr(proj_create_conversion_cassini_soldner(ctx, lat, lon, fe, fn, d, r, u, m));
    case CT_Gnomonic:
      return PjPtr(proj_create_conversion_gnomonic(ctx, lat, lon, fe, fn, d, r, u, m));
    case CT_Orthographic:
      return PjPtr(proj_create_conversion_orthographic(ctx, lat, lon, fe, fn, d, r, u, m));
    case CT_Polyconic:
      return PjPtr(proj_create_conversion_american_polyconic(ctx, lat, lon, fe, fn, d, r, u, m));
    case CT_NewZealandMapGrid:
      return PjPtr(
          proj_create_conversion_new_zealand_mapping_grid(ctx, lat, lon, fe, fn, d, r, u, m));
    case CT_MillerCylindrical:
      // These four methods take only the central meridian, with no latitude of origin or scale.
      return PjPtr(proj_create_conversion_miller_cylindrical(ctx, lon, fe, fn, d, r, u, m));
    case CT_Robinson:
      return PjPtr(proj_create_conversion_robinson(ctx, lon, fe, fn, d, r, u, m));
    case CT_Sinusoidal:
      return PjPtr(proj_create_conversion_sinusoidal(ctx, lon, fe, fn, d, r, u, m));
    case CT_VanDerGrinten:
      return PjPtr(proj_create_conversion_van_der_grinten(ctx, lon, fe, fn, d, r, u, m));
    default:
      // Methods with no case here, including user-defined ones, give null, and the caller treats
      // null as failure.
      return nullptr;
  }
}

}  // namespace pointcloud::crs
