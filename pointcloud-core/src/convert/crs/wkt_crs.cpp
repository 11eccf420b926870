/*
 * Reads a LAS WKT record into EPSG codes. The Latin-1 bytes become UTF-8, trailing NULs and blanks
 * are cut, and parse_wkt builds the element tree. A compound root gives its first vertical child
 * and its first horizontal, non-vertical child; any other non-vertical root is itself the
 * horizontal CRS. code_of takes each CRS's own EPSG authority, and only without one asks PROJ to
 * identify the CRS from its element text in the thread's shared context.
 */
#include "convert/crs/wkt_crs.hpp"

#include <cctype>

#include "convert/crs/epsg_identify.hpp"
#include "convert/crs/latin1.hpp"
#include "convert/crs/wkt_tree.hpp"

namespace pointcloud::crs {
namespace {

bool is_vertical(const WktElement& e) {
  // A bound CRS counts as the kind of its source CRS: BOUNDCRS[SOURCECRS[VERTCRS[...]],...] is
  // vertical.
  if (e.is({"BOUNDCRS"})) {
    const WktElement* source = e.child({"SOURCECRS"});
    return source != nullptr && !source->children.empty() && is_vertical(source->children.front());
  }
  return e.is({"VERT_CS", "VERTCRS", "VERTICALCRS"});
}

bool is_horizontal(const WktElement& e) {
  return e.is({"PROJCS", "GEOGCS", "GEOCCS", "PROJCRS", "PROJECTEDCRS", "GEOGCRS", "GEOGRAPHICCRS",
               "GEODCRS", "GEODETICCRS", "BOUNDCRS", "LOCAL_CS", "ENGCRS", "ENGINEERINGCRS"});
}

// AUTHORITY["EPSG","32633"] (WKT 1) or ID["EPSG",32633] (WKT 2) among the
// element's own children; a datum's or a unit's authority is a child's child.
std::optional<uint16_t> own_epsg_code(const WktElement& e) {
  if (e.is({"BOUNDCRS"})) {
    const WktElement* source = e.child({"SOURCECRS"});
    if (source == nullptr || source->children.empty()) return std::nullopt;
    return own_epsg_code(source->children.front());
  }
  for (const WktElement& c : e.children) {
    // An authority with fewer than two values is skipped, and a non-EPSG authority lets the search
    // go on to later children.
    if (!c.is({"AUTHORITY", "ID"}) || c.values.size() < 2) continue;
    if (same_word(c.values[0], "EPSG")) return epsg_code_from_text(c.values[1]);
  }
  return std::nullopt;
}

std::optional<uint16_t> code_of(const WktElement& e) {
  if (auto code = own_epsg_code(e)) return code;
  ProjContext& context = ProjContext::for_this_thread();
  // The PJ is released when code_of returns, so the thread's shared context keeps no lasting
  // object.
  PjPtr crs = crs_from_wkt(context.get(), std::string(e.text));
  return identify_epsg(context.get(), crs.get(), kSameCrs);
}

}  // namespace

kelvora::Expected<Crs, CrsError> read_wkt_crs(const las::Vlr& record) {
  std::string text = latin1_to_utf8(record.data);
  // LAS writers pad the text with NULs.
  while (!text.empty() &&
         (text.back() == '\0' || std::isspace(static_cast<unsigned char>(text.back())))) {
    text.pop_back();
  }
  const auto unreadable = kelvora::unexpected(CrsError::of(CrsErrorKind::UnreadableWktCrs));
  const std::optional<WktElement> root = parse_wkt(text);
  if (!root) return unreadable;

  const WktElement* horizontal = nullptr;
  const WktElement* vertical = nullptr;
  if (root->is({"COMPD_CS", "COMPOUNDCRS"})) {
    for (const WktElement& c : root->children) {
      if (vertical == nullptr && is_vertical(c)) vertical = &c;
      // BOUNDCRS is in the horizontal list, so the vertical check keeps a bound vertical CRS out
      // of the horizontal slot.
      if (horizontal == nullptr && is_horizontal(c) && !is_vertical(c)) horizontal = &c;
    }
  } else if (!is_vertical(*root)) {
    horizontal = &*root;
  }
  if (horizontal == nullptr) return unreadable;

  Crs crs;
  crs.horizontal = code_of(*horizontal);
  if (!crs.horizontal) return unreadable;
  // A vertical CRS without a code leaves crs.vertical empty instead of failing the read.
  if (vertical != nullptr) crs.vertical = code_of(*vertical);
  return crs;
}

}  // namespace pointcloud::crs
