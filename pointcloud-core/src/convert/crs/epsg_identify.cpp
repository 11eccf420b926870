/*
 * Finds an EPSG code for a PROJ CRS object and parses CRSs from WKT. PROJ-allocated lists and
 * objects are held in owning pointers, so each is released on every return path. identify_epsg
 * unwraps a bound CRS to its source and asks PROJ for EPSG candidates. It accepts the first usable
 * candidate only when the next usable one scores lower.
 */
#include "convert/crs/epsg_identify.hpp"

#include <cstring>

namespace pointcloud::crs {
namespace {

struct ObjListDeleter {
  void operator()(PJ_OBJ_LIST* list) const { proj_list_destroy(list); }
};
struct IntListDeleter {
  void operator()(int* list) const { proj_int_list_destroy(list); }
};

}  // namespace

std::optional<uint16_t> epsg_code_from_text(std::string_view text) {
  // The length limit keeps value far from overflowing before the range check; for example, "00042"
  // gives 42 and "70000" gives none.
  if (text.empty() || text.size() > 5) return std::nullopt;
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  if (value == 0 || value > 0xffff) return std::nullopt;
  return static_cast<uint16_t>(value);
}

std::optional<uint16_t> identify_epsg(PJ_CONTEXT* ctx, const PJ* crs, int min_confidence) {
  if (crs == nullptr) return std::nullopt;
  // A CRS with a datum shift attached is its base CRS for naming.
  PjPtr base;
  if (proj_get_type(crs) == PJ_TYPE_BOUND_CRS) {
    base.reset(proj_get_source_crs(ctx, crs));
    if (!base) return std::nullopt;
    crs = base.get();
  }
  int* raw_confidence = nullptr;
  std::unique_ptr<PJ_OBJ_LIST, ObjListDeleter> matches(
      proj_identify(ctx, crs, "EPSG", nullptr, &raw_confidence));
  std::unique_ptr<int, IntListDeleter> confidence(raw_confidence);
  if (!matches || !confidence) return std::nullopt;
  // The best match counts only when no other is as good: an unknown datum on
  // a known ellipsoid is equally close to every datum on that ellipsoid.
  const int count = proj_list_get_count(matches.get());
  std::optional<uint16_t> best;
  int best_confidence = 0;
  // The loop stops at the first candidate below min_confidence, taking the list as ordered from
  // most to least confident.
  for (int i = 0; i < count && confidence.get()[i] >= min_confidence; ++i) {
    PjPtr match(proj_list_get(ctx, matches.get(), i));
    if (!match) continue;
    const char* authority = proj_get_id_auth_name(match.get(), 0);
    const char* code = proj_get_id_code(match.get(), 0);
    if (authority == nullptr || code == nullptr || std::strcmp(authority, "EPSG") != 0) continue;
    const std::optional<uint16_t> c = epsg_code_from_text(code);
    if (!c) continue;
    // A second usable code decides the result: for example, 90 then 90 is ambiguous and gives
    // none, while 90 then 70 keeps the first.
    if (best) return confidence.get()[i] == best_confidence ? std::nullopt : best;
    best = c;
    best_confidence = confidence.get()[i];
  }
  return best;
}

PjPtr crs_from_wkt(PJ_CONTEXT* ctx, const std::string& text) {
  // STRICT=NO lets PROJ accept WKT with minor deviations, and the warning and error lists are
  // collected only to be freed.
  const char* options[] = {"STRICT=NO", nullptr};
  PROJ_STRING_LIST warnings = nullptr;
  PROJ_STRING_LIST errors = nullptr;
  PjPtr crs(proj_create_from_wkt(ctx, text.c_str(), options, &warnings, &errors));
  proj_string_list_destroy(warnings);
  proj_string_list_destroy(errors);
  // WKT that parses to something other than a CRS, such as a bare datum, yields null.
  if (crs && !proj_is_crs(crs.get())) crs.reset();
  return crs;
}

}  // namespace pointcloud::crs
