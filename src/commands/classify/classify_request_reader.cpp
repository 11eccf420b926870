/*
 * Turns the JSON input of a classify call into a ClassifyRequest: two path strings, eight geometry
 * lists of polylines made of three-number points, and eight class codes given as an object or an
 * array of eight. Paths are read in a first pass and the model in a second; within each pass
 * object keys are visited in ascending order, unknown keys are ignored, and the first error met is
 * returned, so of two bad fields the one with the smaller key is reported.
 */
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "kelvora/commands/classify_commands.hpp"

namespace kelvora {
namespace {

using json_args::Read;
using nlohmann::json;
using pointcloud::GeometryList;

// Caps only the up-front reservation; longer arrays still load and grow as they are filled.
constexpr size_t kMaxReserve = 43690;  // 1 MiB of 24-byte entries

// The model's keys in declared order.
constexpr std::array<std::string_view, 9> kModelKeys = {
    "poles",    "primaryWires", "secondaryWires", "telecomWires", "underbuiltWires",
    "guyWires", "serviceWires", "crossarms",      "classes"};

// Up to three elements are read before the length is checked, so [1, "x"] reports the bad element
// while [1, 2] reports a length of 2 against "an array of length 3", and four elements report
// against "3 elements in sequence".
Read<pointcloud::ModelPoint> read_point(const json& v) {
  constexpr std::string_view kExpected = "an array of length 3";
  if (!v.is_array()) return unexpected(json_args::invalid_type(v, kExpected));
  pointcloud::ModelPoint p{};
  for (size_t i = 0; i < v.size() && i < 3; ++i) {
    auto f = json_args::read_f64(v[i]);
    if (!f) return unexpected(f.error());
    p[i] = *f;
  }
  if (v.size() < 3) return unexpected(json_args::invalid_length(v.size(), kExpected));
  if (v.size() > 3)
    return unexpected(json_args::invalid_length(v.size(), "3 elements in sequence"));
  return p;
}

// Empty lists and empty polylines are accepted; any non-array level or bad point ends the read.
Read<GeometryList> read_geometry_list(const json& v) {
  if (!v.is_array()) return unexpected(json_args::invalid_type(v, "a sequence"));
  GeometryList list;
  list.reserve(std::min(v.size(), kMaxReserve));
  for (const auto& line : v) {
    if (!line.is_array()) return unexpected(json_args::invalid_type(line, "a sequence"));
    pointcloud::Polyline polyline;
    polyline.reserve(std::min(line.size(), kMaxReserve));
    for (const auto& point : line) {
      auto p = read_point(point);
      if (!p) return unexpected(p.error());
      polyline.push_back(*p);
    }
    list.push_back(std::move(polyline));
  }
  return list;
}

// Index i is the field for kModelKeys[i], for i from 0 to 7; callers keep to that range.
uint8_t* code_field(pointcloud::ClassificationCodes& c, size_t index) {
  uint8_t* fields[8] = {&c.poles,         &c.primary_wires,    &c.secondary_wires,
                        &c.telecom_wires, &c.underbuilt_wires, &c.guy_wires,
                        &c.service_wires, &c.crossarms};
  return fields[index];
}

Read<pointcloud::ClassificationCodes> read_codes(const json& v) {
  pointcloud::ClassificationCodes codes;
  if (v.is_object()) {
    // Object form: each of the eight pole, wire and crossarm keys is required, other keys are
    // ignored, and a missing one is reported only after all present ones have been read.
    std::array<bool, 8> seen{};
    for (auto it = v.begin(); it != v.end(); ++it) {  // ascending key order
      for (size_t i = 0; i < 8; ++i) {
        if (it.key() != kModelKeys[i]) continue;
        auto c = json_args::read_u8(it.value());
        if (!c) return unexpected(c.error());
        *code_field(codes, i) = *c;
        seen[i] = true;
      }
    }
    for (size_t i = 0; i < 8; ++i) {
      if (!seen[i]) return unexpected(json_args::missing_field(kModelKeys[i]));
    }
    return codes;
  }
  if (v.is_array()) {
    // Array form: values are taken in kModelKeys order, and as with points the elements are read
    // before the count is checked.
    for (size_t i = 0; i < v.size() && i < 8; ++i) {
      auto c = json_args::read_u8(v[i]);
      if (!c) return unexpected(c.error());
      *code_field(codes, i) = *c;
    }
    if (v.size() < 8) {
      return unexpected(
          json_args::invalid_length(v.size(), "struct ClassificationCodes with 8 elements"));
    }
    if (v.size() > 8)
      return unexpected(json_args::invalid_length(v.size(), "8 elements in sequence"));
    return codes;
  }
  return unexpected(json_args::invalid_type(v, "struct ClassificationCodes"));
}

GeometryList* list_field(pointcloud::ClassificationModel& m, size_t index) {
  GeometryList* fields[8] = {&m.poles,         &m.primary_wires,    &m.secondary_wires,
                             &m.telecom_wires, &m.underbuilt_wires, &m.guy_wires,
                             &m.service_wires, &m.crossarms};
  return fields[index];
}

}  // namespace

Read<pointcloud::ClassifyRequest> read_classify_request(const json& v) {
  if (!v.is_object()) return unexpected(json_args::invalid_type(v, "struct ClassifyRequest"));
  pointcloud::ClassifyRequest request;
  std::optional<std::string> input_path, output_path;
  for (auto it = v.begin(); it != v.end(); ++it) {  // ascending key order
    // The first pass takes only the two paths, each of which must be a string; inputPath is
    // reported missing before outputPath.
    if (it.key() != "inputPath" && it.key() != "outputPath") continue;
    auto s = json_args::read_string(it.value());
    if (!s) return unexpected(s.error());
    (it.key() == "inputPath" ? input_path : output_path) = std::move(*s);
  }
  if (!input_path) return unexpected(json_args::missing_field("inputPath"));
  if (!output_path) return unexpected(json_args::missing_field("outputPath"));
  request.input_path = std::move(*input_path);
  request.output_path = std::move(*output_path);

  std::array<bool, 9> seen{};
  for (auto it = v.begin(); it != v.end(); ++it) {
    for (size_t i = 0; i < kModelKeys.size(); ++i) {
      if (it.key() != kModelKeys[i]) continue;
      seen[i] = true;
      // Index 8 is "classes", read as codes; the other eight keys hold geometry lists.
      if (i == 8) {
        auto codes = read_codes(it.value());
        if (!codes) return unexpected(codes.error());
        request.model.classes = *codes;
      } else {
        auto list = read_geometry_list(it.value());
        if (!list) return unexpected(list.error());
        *list_field(request.model, i) = std::move(*list);
      }
    }
  }
  // Missing model keys are reported in declared order, so a request with only its two paths fails
  // on "poles".
  for (size_t i = 0; i < kModelKeys.size(); ++i) {
    if (!seen[i]) return unexpected(json_args::missing_field(kModelKeys[i]));
  }
  return request;
}

}  // namespace kelvora
