/*
 * Builds a PROJ CRS from a decoded GeoTIFF key directory. It replays the keys through libgeotiff's
 * normaliser, then assembles the result with PROJ. build_geotiff_crs reads the definition and lets
 * build choose a geocentric, geographic or projected CRS. It returns either the projected code
 * alone, when that code's CRS is used unchanged, or an identified code with one-line WKT.
 * Geographic bases prefer a database code, then a datum, then a bare ellipsoid; projected CRSs
 * prefer the code with its unit altered, then a conversion built from parameters.
 */
#include "convert/crs/geotiff_crs.hpp"

#include <geo_normalize.h>
#include <geo_simpletags.h>
#include <geo_tiffp.h>
#include <geotiff.h>
#include <geovalues.h>
#include <proj_experimental.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "convert/crs/crs_records.hpp"
#include "convert/crs/epsg_identify.hpp"
#include "convert/crs/geotiff_conversion.hpp"

namespace pointcloud::crs {
namespace {

// This name is given to every object built here. linear_unit_name also returns it for a unit
// without a database name, and coded_projected reads that as unknown.
constexpr const char* kUnnamed = "unknown";
// libgeotiff takes at most 1000 doubles; no key needs more than seven.
constexpr size_t kMaxDoublesPerKey = 7;
constexpr uint16_t kInverseFlatteningKey = 2059;

// Discards libgeotiff's diagnostics, so failures show up only as null results.
void ignore_geotiff_message(GTIF*, int, const char*, ...) {}

struct TagsDeleter {
  void operator()(ST_TIFF* tags) const { ST_Destroy(tags); }
};
struct GtifDeleter {
  void operator()(GTIF* gtif) const { GTIFFree(gtif); }
};

// Ids outside these ranges are dropped before libgeotiff sees them.
bool is_geokey(uint16_t id) {
  return (id >= 1024 && id <= 1026) || (id >= 2048 && id <= 2062) || (id >= 3072 && id <= 3096) ||
         (id >= 4096 && id <= 4099);
}

// The keys as libgeotiff reads them: sorted, each once (the last one listed),
// numbers and doubles only. Texts only name things; libgeotiff never sees the
// directory's own counts and offsets, which need not fit.
std::optional<GTIFDefn> read_definition(const std::vector<GeoKey>& keys, PJ_CONTEXT* ctx) {
  // The map sorts by id and keeps the last occurrence, because a later key overwrites the earlier
  // pointer. The pointers stay valid because keys outlives this function.
  std::map<uint16_t, const GeoTiffData*> latest;
  for (const GeoKey& key : keys) {
    if (is_geokey(key.id)) latest[key.id] = &key.data;
  }
  // The fourth short is the key count, which is filled in after the loop.
  std::vector<unsigned short> directory = {1, 1, 0, 0};
  std::vector<double> doubles;
  for (const auto& [id, data] : latest) {
    if (const auto* number = std::get_if<GeoTiffData::U16>(&data->value)) {
      // A number is stored inline, with location 0, a count of 1 and the value itself.
      directory.insert(directory.end(), {id, 0, 1, *number});
    } else if (const auto* values = std::get_if<GeoTiffData::Doubles>(&data->value)) {
      // Empty or over-long double lists are skipped rather than failing the whole read. Text keys
      // are never copied.
      if (values->empty() || values->size() > kMaxDoublesPerKey) continue;
      // The offset is an index into the shared doubles array, so keys of 2 and then 3 doubles get
      // offsets 0 and 2.
      directory.insert(directory.end(),
                       {id, kGeoDoubleParamsRecordId, static_cast<unsigned short>(values->size()),
                        static_cast<unsigned short>(doubles.size())});
      doubles.insert(doubles.end(), values->begin(), values->end());
    }
  }
  // Each entry is four shorts after the four-short header, so 3 keys make 16 shorts and a count of
  // (16 - 4) / 4 = 3.
  directory[3] = static_cast<unsigned short>((directory.size() - 4) / 4);
  // With no usable keys there is nothing to build.
  if (directory[3] == 0) return std::nullopt;

  // This in-memory tag set is what libgeotiff reads through the simple-tags methods. ST_Destroy
  // frees it.
  std::unique_ptr<ST_TIFF, TagsDeleter> tags(ST_Create());
  ST_SetKey(tags.get(), kGeoKeyDirectoryRecordId, static_cast<int>(directory.size()), STT_SHORT,
            directory.data());
  if (!doubles.empty()) {
    ST_SetKey(tags.get(), kGeoDoubleParamsRecordId, static_cast<int>(doubles.size()), STT_DOUBLE,
              doubles.data());
  }
  TIFFMethod methods;
  GTIFSetSimpleTagsMethods(&methods);
  // Declared after tags, so it is freed first while the tags it reads still exist.
  std::unique_ptr<GTIF, GtifDeleter> gtif(
      GTIFNewWithMethodsEx(tags.get(), &methods, ignore_geotiff_message, nullptr));
  if (!gtif) return std::nullopt;
  // Lets the normaliser resolve codes with the same PROJ context as the rest of the build.
  GTIFAttachPROJContext(gtif.get(), ctx);
  GTIFDefn defn{};
  if (!GTIFGetDefn(gtif.get(), &defn)) return std::nullopt;
  return defn;
}

PjPtr from_database(PJ_CONTEXT* ctx, int code, PJ_CATEGORY category) {
  // Zero, negative and user-defined codes, and anything above the user-defined value, give null
  // without a database query.
  if (code <= 0 || code >= KvUserDefined) return nullptr;
  const std::string text = std::to_string(code);
  return PjPtr(proj_create_from_database(ctx, "EPSG", text.c_str(), category, 0, nullptr));
}

bool is_finite_positive(double v) {
  return std::isfinite(v) && v > 0;
}

// A linear unit's name: the database's for its code, else a neutral one.
std::string linear_unit_name(PJ_CONTEXT* ctx, const GTIFDefn& defn) {
  // A database unit is used only if it is linear and its factor matches the definition's within a
  // relative 1e-12. Otherwise its name would misstate the length. Without such a match, exactly 1
  // m is called metre, and any other unit is kUnnamed.
  if (defn.UOMLength > 0 && defn.UOMLength != KvUserDefined) {
    const std::string code = std::to_string(defn.UOMLength);
    const char* name = nullptr;
    const char* category = nullptr;
    double factor = 0;
    if (proj_uom_get_info_from_database(ctx, "EPSG", code.c_str(), &name, &factor, &category) &&
        name != nullptr && std::string_view(category) == "linear" &&
        std::fabs(factor - defn.UOMLengthInMeters) <= 1e-12 * factor) {
      return name;
    }
  }
  return defn.UOMLengthInMeters == 1.0 ? "metre" : kUnnamed;
}

PjPtr datum_of(PJ_CONTEXT* ctx, const GTIFDefn& defn) {
  return from_database(ctx, defn.Datum, PJ_CATEGORY_DATUM);
}

struct Ellipsoid {
  std::string name;
  double semi_major = 0;
  double inverse_flattening = 0;  // 0 for a sphere
};

// The definition's ellipsoid: the database's when its code is given and its
// axes were not overridden, else from the axes, with the inverse flattening
// as the keys state it rather than worked back from the semi-minor axis.
std::optional<Ellipsoid> ellipsoid_of(PJ_CONTEXT* ctx, const GTIFDefn& defn,
                                      std::optional<double> inverse_flattening_key) {
  const double a = defn.SemiMajor;
  const double b = defn.SemiMinor;
  // Rejects an axis that is not finite or not positive, and a semi-minor axis longer than the
  // semi-major.
  if (!is_finite_positive(a) || !is_finite_positive(b) || b > a) return std::nullopt;
  if (PjPtr coded = from_database(ctx, defn.Ellipsoid, PJ_CATEGORY_ELLIPSOID)) {
    double db_a = 0;
    double db_b = 0;
    double db_rf = 0;
    int computed = 0;
    if (proj_ellipsoid_get_parameters(ctx, coded.get(), &db_a, &db_b, &computed, &db_rf) &&
        std::fabs(db_a - a) <= 1e-9 * a && std::fabs(db_b - b) <= 1e-9 * a) {
      const char* name = proj_get_name(coded.get());
      return Ellipsoid{name != nullptr ? name : kUnnamed, db_a, db_rf};
    }
  }
  // The key is used when it is finite and non-negative. A value of 0 means a sphere.
  if (inverse_flattening_key && std::isfinite(*inverse_flattening_key) &&
      *inverse_flattening_key >= 0) {
    return Ellipsoid{kUnnamed, a, *inverse_flattening_key};
  }
  // Worked back from the axes: a = 6378137 and b = 6356752.314245 give a / (a - b) ≈ 298.257.
  return Ellipsoid{kUnnamed, a, a == b ? 0.0 : a / (a - b)};
}

// The database's CRS of this type on the datum that is the same as `built`
// (axis order aside): it carries its code, which PROJ does not find for a
// nameless CRS of a known datum.
PjPtr database_crs_like(PJ_CONTEXT* ctx, const PJ* built, int datum_code, const char* type) {
  if (built == nullptr) return nullptr;
  const std::string code = std::to_string(datum_code);
  PJ_OBJ_LIST* found = proj_query_geodetic_crs_from_datum(ctx, "EPSG", "EPSG", code.c_str(), type);
  if (found == nullptr) return nullptr;
  PjPtr match;
  // Stops at the first candidate that is equivalent apart from geographic axis order. Candidates
  // not taken are released as their PjPtr leaves scope.
  for (int i = 0; i < proj_list_get_count(found) && !match; ++i) {
    PjPtr candidate(proj_list_get(ctx, found, i));
    if (candidate && proj_is_equivalent_to_with_ctx(ctx, candidate.get(), built,
                                                    PJ_COMP_EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS)) {
      match = std::move(candidate);
    }
  }
  proj_list_destroy(found);
  return match;
}

// The geographic CRS the definition rests on: its code, its datum, or its
// ellipsoid alone.
PjPtr geographic_base(PJ_CONTEXT* ctx, const GTIFDefn& defn,
                      std::optional<double> inverse_flattening_key) {
  // A GCS code that the database knows wins outright, without being checked against the datum or
  // ellipsoid keys.
  if (PjPtr coded = from_database(ctx, defn.GCS, PJ_CATEGORY_CRS)) return coded;
  // Longitude comes before latitude, and both are in degrees.
  PjPtr cs(proj_create_ellipsoidal_2D_cs(ctx, PJ_ELLPS2D_LONGITUDE_LATITUDE, kDegreeName,
                                         kDegreeInRadians));
  if (!cs) return nullptr;
  if (PjPtr datum = datum_of(ctx, defn)) {
    PjPtr built(proj_create_geographic_crs_from_datum(ctx, kUnnamed, datum.get(), cs.get()));
    if (PjPtr coded = database_crs_like(ctx, built.get(), defn.Datum, "geographic 2D")) {
      return coded;
    }
    // If the database has no equivalent CRS, the CRS built from the datum is returned under
    // kUnnamed.
    return built;
  }
  const std::optional<Ellipsoid> ellipsoid = ellipsoid_of(ctx, defn, inverse_flattening_key);
  // Returns null without a usable ellipsoid or a finite prime meridian offset.
  if (!ellipsoid || !std::isfinite(defn.PMLongToGreenwich)) return nullptr;
  return PjPtr(proj_create_geographic_crs(ctx, kUnnamed, kUnnamed, ellipsoid->name.c_str(),
                                          ellipsoid->semi_major, ellipsoid->inverse_flattening,
                                          "Greenwich", defn.PMLongToGreenwich, kDegreeName,
                                          kDegreeInRadians, cs.get()));
}

// The geocentric CRS of the definition's datum.
PjPtr geocentric(PJ_CONTEXT* ctx, const GTIFDefn& defn) {
  PjPtr datum = datum_of(ctx, defn);
  if (!datum) return nullptr;
  // Geocentric axes are always in metres with a factor of 1.
  PjPtr built(proj_create_geocentric_crs_from_datum(ctx, kUnnamed, datum.get(), "metre", 1.0));
  if (PjPtr coded = database_crs_like(ctx, built.get(), defn.Datum, "geocentric")) return coded;
  return built;
}

// Returns the first axis's factor to metres, or 0 when it cannot be read. Callers treat 0 as
// failure.
double linear_unit_of(PJ_CONTEXT* ctx, const PJ* crs) {
  PjPtr cs(proj_crs_get_coordinate_system(ctx, crs));
  double factor = 0;
  if (!cs || !proj_cs_get_axis_info(ctx, cs.get(), 0, nullptr, nullptr, nullptr, &factor, nullptr,
                                    nullptr, nullptr)) {
    return 0;
  }
  return factor;
}

struct Built {
  PjPtr crs;
  bool unchanged_code = false;  // exactly the CRS of the projected code key
};

// A coded projected CRS: the code's own, with its lengths converted where the
// linear unit key names another unit.
Built coded_projected(PJ_CONTEXT* ctx, const GTIFDefn& defn, PjPtr coded) {
  const double unit = defn.UOMLengthInMeters;
  const double own = linear_unit_of(ctx, coded.get());
  if (!is_finite_positive(unit) || !is_finite_positive(own)) return {};
  // The key matches the code's own unit within a relative 1e-12, so the code is kept as it is and
  // marked unchanged.
  if (std::fabs(unit - own) <= 1e-12 * own) return {std::move(coded), true};
  const std::string name = linear_unit_name(ctx, defn);
  const std::string code = std::to_string(defn.UOMLength);
  // Only a unit with a database name is tagged with its EPSG authority and code.
  const bool known = name != kUnnamed;
  // The axes change unit first, then the conversion's parameters. The final 1 has PROJ convert the
  // parameter values, so a false easting of 500000 m becomes about 1640419.9 in a 0.3048 m foot.
  PjPtr cs_changed(proj_crs_alter_cs_linear_unit(ctx, coded.get(), name.c_str(), unit,
                                                 known ? "EPSG" : nullptr,
                                                 known ? code.c_str() : nullptr));
  if (!cs_changed) return {};
  PjPtr changed(proj_crs_alter_parameters_linear_unit(ctx, cs_changed.get(), name.c_str(), unit,
                                                      known ? "EPSG" : nullptr,
                                                      known ? code.c_str() : nullptr, 1));
  if (!changed) return {};
  // Under the code's name PROJ would look no further than the code itself.
  return {PjPtr(proj_alter_name(ctx, changed.get(), kUnnamed)), false};
}

Built build(PJ_CONTEXT* ctx, const GTIFDefn& defn, std::optional<double> inverse_flattening_key) {
  // A geocentric model ignores every projection key.
  if (defn.Model == ModelTypeGeocentric) return {geocentric(ctx, defn)};
  // When the model key is user-defined or absent, a projected code or a projection method still
  // marks the CRS as projected.
  const bool projected = defn.Model == ModelTypeProjected ||
                         (defn.Model == KvUserDefined &&
                          (defn.PCS != KvUserDefined || defn.CTProjection != KvUserDefined));
  if (!projected) return {geographic_base(ctx, defn, inverse_flattening_key)};

  // A code whose database object is not a projected CRS falls through to building from parameters.
  if (PjPtr coded = from_database(ctx, defn.PCS, PJ_CATEGORY_CRS)) {
    if (proj_get_type(coded.get()) == PJ_TYPE_PROJECTED_CRS) {
      return coded_projected(ctx, defn, std::move(coded));
    }
  }
  const double unit = defn.UOMLengthInMeters;
  // Stops here if the unit is not finite and positive, since the conversion would divide lengths
  // by it.
  if (!is_finite_positive(unit)) return {};
  PjPtr base = geographic_base(ctx, defn, inverse_flattening_key);
  if (!base) return {};
  const std::string unit_name = linear_unit_name(ctx, defn);
  PjPtr conversion = conversion_from_geotiff(ctx, defn, unit_name.c_str(), unit);
  // The axes use the same unit name and factor as the conversion's lengths, so the two agree.
  PjPtr cs(proj_create_cartesian_2D_cs(ctx, PJ_CART2D_EASTING_NORTHING, unit_name.c_str(), unit));
  // Both objects are built before either is checked, and a failure of either gives an empty Built.
  if (!conversion || !cs) return {};
  return {PjPtr(proj_create_projected_crs(ctx, kUnnamed, base.get(), conversion.get(), cs.get()))};
}

// One-line WKT 1 as LAS readers expect, or WKT 2 for a CRS that WKT 1 cannot hold.
std::string wkt_of(PJ_CONTEXT* ctx, const PJ* crs) {
  const char* options[] = {"MULTILINE=NO", nullptr};
  const char* wkt = proj_as_wkt(ctx, crs, PJ_WKT1_GDAL, options);
  // Falls back to WKT 2 when PROJ cannot write the CRS as WKT 1.
  if (wkt == nullptr) wkt = proj_as_wkt(ctx, crs, PJ_WKT2_2019, options);
  // An empty string tells the caller that neither form could be written.
  return wkt != nullptr ? wkt : "";
}

// Key 2059, when the directory states it.
std::optional<double> inverse_flattening(const GeoKeyDirectory& directory) {
  std::optional<double> value;
  for (const GeoKey& key : directory.keys) {
    const auto* values = std::get_if<GeoTiffData::Doubles>(&key.data.value);
    // Only a single double counts. If the key is listed more than once, the last such entry wins,
    // as in read_definition.
    if (key.id == kInverseFlatteningKey && values != nullptr && values->size() == 1) {
      value = values->front();
    }
  }
  return value;
}

}  // namespace

std::optional<KeyedCrs> build_geotiff_crs(const GeoKeyDirectory& directory) {
  PJ_CONTEXT* ctx = ProjContext::for_this_thread().get();
  const std::optional<GTIFDefn> defn = read_definition(directory.keys, ctx);
  if (!defn) return std::nullopt;
  Built built = build(ctx, *defn, inverse_flattening(directory));
  // A null or non-CRS object from any branch means the keys describe nothing usable.
  if (!built.crs || !proj_is_crs(built.crs.get())) return std::nullopt;
  // No identification or WKT is needed here, because the projected code key already names the CRS.
  if (built.unchanged_code) return KeyedCrs{static_cast<uint16_t>(defn->PCS), ""};

  KeyedCrs result;
  // The code is whatever identify_epsg finds equivalent, and the WKT is written whatever the code.
  result.code = identify_epsg(ctx, built.crs.get(), kEquivalentCrs);
  result.wkt = wkt_of(ctx, built.crs.get());
  // Without a WKT there is nothing to write, so the whole result fails.
  if (result.wkt.empty()) return std::nullopt;
  return result;
}

}  // namespace pointcloud::crs
