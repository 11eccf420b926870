/*
 * Builds PROJ CRS objects from proj4 or WKT definitions, and coordinate operations between two of
 * them. A Projection keeps its own context, the definition as given and the normalized text
 * actually handed to PROJ. Transformer::create re-creates both CRSs from those texts inside a new
 * context of its own, so a transformer shares no PROJ objects with the projections. transform
 * takes radians on a geographic side and converts around the degree-based run, while
 * transform_file_point passes degrees straight through. projection_for_crs and projection_for_epsg
 * choose the definition: an explicit proj4, the EPSG table, or the file's own text.
 */
#include "pointcloud/crs/projection.hpp"

#include <cmath>
#include <utility>

#include "convert/crs/proj_context.hpp"
#include "pointcloud/crs/epsg_table.hpp"

namespace pointcloud::crs {
namespace {

// A proj4 definition describes a CRS only with "+type=crs"; without it the
// library would build a bare coordinate operation. WKT texts are left alone.
std::string as_crs_definition(std::string_view definition) {
  std::string text(definition);
  const size_t first = text.find_first_not_of(" \t\r\n");
  // Example: "  proj=longlat" has its first non-blank at 2 and matches "proj=", while "PROJCS[..."
  // matches neither and stays WKT. An empty or all-blank text gives npos and is returned
  // unchanged.
  const bool proj_string =
      first != std::string::npos && (text[first] == '+' || text.compare(first, 5, "proj=") == 0);
  // The search covers the whole text, so a definition that already names type=crs is not given it
  // a second time.
  if (proj_string && text.find("type=crs") == std::string::npos) text += " +type=crs";
  return text;
}

bool is_geographic_crs(PJ_CONTEXT* ctx, const PJ* crs) {
  switch (proj_get_type(crs)) {
    case PJ_TYPE_GEOGRAPHIC_2D_CRS:
    case PJ_TYPE_GEOGRAPHIC_3D_CRS:
      return true;
    // A bound CRS counts as geographic when its base CRS is, looked up recursively; PjPtr releases
    // the base when this case ends.
    case PJ_TYPE_BOUND_CRS: {
      PjPtr base(proj_get_source_crs(ctx, crs));
      return base && is_geographic_crs(ctx, base.get());
    }
    default:
      return false;
  }
}

}  // namespace

// Members are destroyed in reverse order, so crs is released before the context it was created in.
struct Projection::Impl {
  std::unique_ptr<ProjContext> context;
  PjPtr crs;
  std::string definition;
  // The text handed to PROJ after as_crs_definition; Transformer::create rebuilds the CRS from it
  // in its own context rather than sharing crs.
  std::string crs_text;
  bool geographic = false;
};

Projection::Projection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Projection::Projection(Projection&&) noexcept = default;
Projection& Projection::operator=(Projection&&) noexcept = default;
Projection::~Projection() = default;

kelvora::Expected<Projection, std::string> Projection::from_proj4(std::string_view definition) {
  auto impl = std::make_unique<Impl>();
  impl->context = std::make_unique<ProjContext>();
  impl->definition = std::string(definition);
  impl->crs_text = as_crs_definition(definition);
  PJ_CONTEXT* ctx = impl->context->get();
  impl->crs.reset(proj_create(ctx, impl->crs_text.c_str()));
  // The message is the library's logged error, or else the text of the context's error number.
  if (!impl->crs) return kelvora::unexpected(impl->context->take_error());
  // A definition can parse into an object that is not a CRS; that is refused here.
  if (!proj_is_crs(impl->crs.get())) {
    return kelvora::unexpected(std::string("not a coordinate reference system definition"));
  }
  impl->geographic = is_geographic_crs(ctx, impl->crs.get());
  return Projection(std::move(impl));
}

const std::string& Projection::definition() const {
  return impl_->definition;
}
bool Projection::is_geographic() const {
  return impl_->geographic;
}

std::string TransformError::debug_text() const {
  std::string out = "ProjError { code: " + std::to_string(code) + ", message: \"";
  for (char c : message) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\" }";
}

struct Transformer::Impl {
  std::unique_ptr<ProjContext> context;
  PjPtr operation;
  bool source_geographic = false;
  bool target_geographic = false;

  // Turns a PROJ error number into the library's text for it, or "error N" when the library gives
  // none.
  TransformError error_of(int code) const {
    const char* text = proj_context_errno_string(context->get(), code);
    return TransformError{code, text != nullptr ? text : "error " + std::to_string(code)};
  }

  // Geographic coordinates in degrees, as the library takes them for CRSs.
  kelvora::Expected<kelvora::Vector, TransformError> run(double x, double y, double z) {
    PJ* op = operation.get();
    const PJ_COORD out = proj_trans(op, PJ_FWD, proj_coord(x, y, z, 0.0));
    const int code = proj_errno(op);
    // Either sign of failure, a set error number or a HUGE_VAL x, fails the point. The reset makes
    // the next point's check start from zero.
    if (code != 0 || out.xyz.x == HUGE_VAL) {
      proj_errno_reset(op);
      return kelvora::unexpected(error_of(code));
    }
    return kelvora::Vector{out.xyz.x, out.xyz.y, out.xyz.z};
  }
};

Transformer::Transformer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Transformer::Transformer(Transformer&&) noexcept = default;
Transformer& Transformer::operator=(Transformer&&) noexcept = default;
Transformer::~Transformer() = default;

kelvora::Expected<Transformer, TransformError> Transformer::create(const Projection& source,
                                                                   const Projection& target) {
  auto impl = std::make_unique<Impl>();
  impl->context = std::make_unique<ProjContext>();
  impl->source_geographic = source.is_geographic();
  impl->target_geographic = target.is_geographic();
  PJ_CONTEXT* ctx = impl->context->get();

  // Objects of one context only: the projections keep their own.
  PjPtr from(proj_create(ctx, source.impl_->crs_text.c_str()));
  PjPtr to(proj_create(ctx, target.impl_->crs_text.c_str()));
  PjPtr operation;
  // When either CRS fails to build, operation stays null and the context's error is reported
  // below.
  if (from && to)
    operation.reset(proj_create_crs_to_crs_from_pj(ctx, from.get(), to.get(), nullptr, nullptr));
  // Longitude before latitude whatever the CRS's own axis order.
  if (operation) operation.reset(proj_normalize_for_visualization(ctx, operation.get()));
  // The code is the context's error number at this point; the message prefers the logged text over
  // that number's text.
  if (!operation) {
    const int code = proj_context_errno(ctx);
    return kelvora::unexpected(TransformError{code, impl->context->take_error()});
  }
  impl->operation = std::move(operation);
  return Transformer(std::move(impl));
}

bool Transformer::source_is_geographic() const {
  return impl_->source_geographic;
}
bool Transformer::target_is_geographic() const {
  return impl_->target_geographic;
}

// Example: x = π/2 on a geographic source goes to PROJ as 90 degrees, and a geographic result of
// 15 degrees comes back as about 0.2618 radians. Only x and y are converted; z passes through
// unchanged.
kelvora::Expected<kelvora::Vector, TransformError> Transformer::transform(
    const kelvora::Vector& p) {
  double x = p.x;
  double y = p.y;
  if (impl_->source_geographic) {
    x = radians_to_degrees(x);
    y = radians_to_degrees(y);
  }
  auto out = impl_->run(x, y, p.z);
  if (out && impl_->target_geographic) {
    out->x = degrees_to_radians(out->x);
    out->y = degrees_to_radians(out->y);
  }
  return out;
}

kelvora::Expected<kelvora::Vector, TransformError> Transformer::transform_file_point(
    const kelvora::Vector& p) {
  // The library takes and gives degrees itself, so there is nothing to convert.
  return impl_->run(p.x, p.y, p.z);
}

kelvora::Expected<Projection, std::string> projection_for_crs(
    const Crs& crs, const std::optional<std::string>& explicit_proj4) {
  // A CRS with no horizontal code is looked up as code 0.
  const uint16_t code = crs.horizontal.value_or(0);
  // An explicit proj4 or a table entry wins over the file's own definition. That text is used only
  // when the code is unknown to the table and the definition is not empty; with neither, the call
  // reports "Unknown EPSG code: 0".
  if (explicit_proj4 || crs.definition.empty() || epsg_definition(code)) {
    return projection_for_epsg(code, explicit_proj4);
  }
  auto projection = Projection::from_proj4(crs.definition);
  if (!projection) {
    return kelvora::unexpected("Failed to create projection for the file's CRS: " +
                               projection.error());
  }
  return projection;
}

kelvora::Expected<Projection, std::string> projection_for_epsg(
    uint16_t code, const std::optional<std::string>& explicit_proj4) {
  std::string definition;
  // An explicit proj4 replaces the table's entry, but any error message still names the code.
  if (explicit_proj4) {
    definition = *explicit_proj4;
  } else if (auto entry = epsg_definition(code)) {
    definition = std::move(entry->proj4);
  } else {
    return kelvora::unexpected("Unknown EPSG code: " + std::to_string(code));
  }
  auto projection = Projection::from_proj4(definition);
  if (!projection) {
    return kelvora::unexpected("Failed to create projection for EPSG:" + std::to_string(code) +
                               ": " + projection.error());
  }
  return projection;
}

}  // namespace pointcloud::crs
