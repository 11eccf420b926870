/*
 * Turns an EPSG code into its PROJ string and one-line WKT 1 using PROJ's database, and keeps a
 * small shared memory of recent answers. epsg_definition rejects codes outside a fixed range, then
 * asks RecentLookups, and calls look_up only on a miss. The result is stored whether or not a
 * definition was found, so a code that has no definition is not looked up again while it stays in
 * memory. look_up uses the calling thread's PROJ context.
 */
#include "pointcloud/crs/epsg_table.hpp"

#include <deque>
#include <mutex>
#include <string_view>
#include <utility>

#include "convert/crs/proj_context.hpp"

namespace pointcloud::crs {
namespace {

constexpr uint16_t kFirstCode = 2000;
constexpr uint16_t kLastCode = 32766;

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Returns null when the database has no CRS for the code, when the CRS is of any type other than
// the four listed, or when PROJ cannot produce either text.
std::optional<EpsgDefinition> look_up(uint16_t code) {
  ProjContext& context = ProjContext::for_this_thread();
  PJ_CONTEXT* ctx = context.get();
  const std::string code_text = std::to_string(code);
  PjPtr crs(proj_create_from_database(ctx, "EPSG", code_text.c_str(), PJ_CATEGORY_CRS, 0, nullptr));
  if (!crs) return std::nullopt;

  switch (proj_get_type(crs.get())) {
    case PJ_TYPE_PROJECTED_CRS:
    case PJ_TYPE_GEOGRAPHIC_2D_CRS:
    case PJ_TYPE_GEOGRAPHIC_3D_CRS:
    // Files in earth-centred coordinates name one by their GeoTIFF keys.
    case PJ_TYPE_GEOCENTRIC_CRS:
      break;
    default:
      return std::nullopt;
  }

  const char* wkt_options[] = {"MULTILINE=NO", nullptr};
  const char* wkt = proj_as_wkt(ctx, crs.get(), PJ_WKT1_GDAL, wkt_options);
  const char* proj4 = proj_as_proj_string(ctx, crs.get(), PJ_PROJ_4, nullptr);
  if (wkt == nullptr || proj4 == nullptr) return std::nullopt;

  // The CRS reader reads the code back from the end of the text.
  if (!ends_with(wkt, "AUTHORITY[\"EPSG\",\"" + code_text + "\"]]")) return std::nullopt;
  return EpsgDefinition{proj4, wkt};
}

// The few codes a run asks for repeatedly (validation while typing, the
// conversion's name, WKT and projection of one code).
class RecentLookups {
 public:
  // The outer optional tells whether the code was seen. The inner one is the remembered answer,
  // which may itself be empty.
  std::optional<std::optional<EpsgDefinition>> find(uint16_t code) {
    std::lock_guard lock(mutex_);
    for (const auto& [c, entry] : entries_) {
      if (c == code) return entry;
    }
    return std::nullopt;
  }

  // A code already held keeps its first entry. When the memory is full, the oldest entry is
  // dropped, so adding a 65th code evicts the first one added. find does not refresh an entry's
  // age.
  void add(uint16_t code, std::optional<EpsgDefinition> entry) {
    std::lock_guard lock(mutex_);
    for (const auto& e : entries_) {
      if (e.first == code) return;
    }
    if (entries_.size() == kCapacity) entries_.pop_front();
    entries_.emplace_back(code, std::move(entry));
  }

 private:
  static constexpr size_t kCapacity = 64;
  std::mutex mutex_;
  std::deque<std::pair<uint16_t, std::optional<EpsgDefinition>>> entries_;
};

RecentLookups& recent_lookups() {
  // One instance serves all threads, and its mutex guards it.
  static RecentLookups lookups;
  return lookups;
}

}  // namespace

std::optional<EpsgDefinition> epsg_definition(uint16_t code) {
  // Codes outside [kFirstCode, kLastCode] never reach the database or the memory.
  if (code < kFirstCode || code > kLastCode) return std::nullopt;
  if (auto cached = recent_lookups().find(code)) return std::move(*cached);
  // find and add take the lock separately, so two threads may both look up the same code. add then
  // ignores the second result.
  std::optional<EpsgDefinition> entry = look_up(code);
  recent_lookups().add(code, entry);
  return entry;
}

}  // namespace pointcloud::crs
