// The LAS 1.4 header of a COPC file, made from the input header.

#include <cmath>

#include "writer/creation_steps.hpp"

namespace copc::detail {

bool bounds_are_normal(const Bounds& b) {
  return std::isnormal(b.max.x - b.min.x) && std::isnormal(b.max.y - b.min.y) &&
         std::isnormal(b.max.z - b.min.z);
}

Result<las::Format> copc_format(const las::Format& input) {
  auto number = input.number();
  if (!number) return unexpected(CopcError::las(number.error().message));
  uint8_t out;
  switch (*number) {
    case 1:
      out = 6;
      break;
    case 3:
      out = 7;
      break;
    case 6:
    case 7:
    case 8:
      out = *number;
      break;
    default:
      return unexpected(CopcError::las(las::invalid_point_format_error(*number).message));
  }
  las::Format format = *las::Format::from_number(out);
  format.extra_bytes = input.extra_bytes;
  format.is_compressed = true;
  return format;
}

Result<las::Header> convert_header(const las::Header& input, KeptRecords kept,
                                   const las::LazVlr& laz_vlr) {
  auto format = copc_format(input.point_format);
  if (!format) return unexpected(format.error());

  las::Header h;
  h.file_source_id = input.file_source_id;
  h.global_encoding = static_cast<uint16_t>(
      (input.global_encoding & (las::kGpsTimeTypeBit | las::kSyntheticReturnNumbersBit)) |
      las::kWktBit);
  h.guid = input.guid;
  h.version = las::Version{1, 4};
  h.system_identifier = input.system_identifier;
  h.generating_software = kGeneratingSoftware;
  h.file_creation_day_of_year = input.file_creation_day_of_year;
  h.file_creation_year = input.file_creation_year;
  h.point_format = *format;
  h.transforms = input.transforms;
  h.bounds = input.bounds;

  h.vlrs.reserve(2 + kept.vlrs.size());
  h.vlrs.push_back(copc_info_to_vlr(CopcInfo{}));
  h.vlrs.push_back(laz_vlr.to_vlr());
  for (auto& v : kept.vlrs) h.vlrs.push_back(std::move(v));
  h.evlrs = std::move(kept.evlrs);

  // The LAS layer must accept the header before anything is written.
  if (auto raw = h.into_raw(); !raw) return unexpected(CopcError::las(raw.error().message));
  return h;
}

namespace {

// Whether the cube centre +- h holds the box on every axis, faces included, as
// placement computes the cube: its faces from centre -+ h, and the upper face
// of the last child on each axis from the lower face plus the x side.
bool cube_holds(const Bounds& b, const Vector& center, double h) {
  const double side = (center.x + h) - (center.x - h);
  auto axis = [&](double c, double min, double max) {
    const double lower = c - h;
    return lower <= min && c + h >= max && side + lower >= max;
  };
  return axis(center.x, b.min.x, b.max.x) && axis(center.y, b.min.y, b.max.y) &&
         axis(center.z, b.min.z, b.max.z);
}

}  // namespace

Bounds root_cube(const Bounds& b, Vector& center, double& halfsize) {
  center = Vector{(b.max.x + b.min.x) * 0.5, (b.max.y + b.min.y) * 0.5, (b.max.z + b.min.z) * 0.5};
  // fmax yields the other operand when one is NaN.
  halfsize = std::fmax(std::fmax(center.z - b.min.z, center.y - b.min.y), center.x - b.min.x);
  // centre +- h can round inside the box (min 1.0, max 1.3: centre + h is
  // 1.2999999999999998), which would leave the points on that face outside
  // the cube. Widen h by steps that double from one unit in its last place:
  // it ends at most a unit or two in the last place of the coordinates wider.
  double step = std::nextafter(halfsize, HUGE_VAL) - halfsize;
  for (int i = 0;
       i < 128 && halfsize > 0 && std::isfinite(halfsize) && !cube_holds(b, center, halfsize);
       ++i) {
    halfsize += step;
    step += step;
  }
  return Bounds{{center.x - halfsize, center.y - halfsize, center.z - halfsize},
                {center.x + halfsize, center.y + halfsize, center.z + halfsize}};
}

}  // namespace copc::detail
