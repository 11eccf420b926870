// Developer tool for the classification benchmark: writes a ClassifyRequest JSON
// document with a synthetic utility model laid over the bounds of a LAS/COPC file.
// make_classify_request INPUT OUTPUT EPSG [POLES [SEGMENTS]] > request.json
//
// Poles 12 m tall stand in rows across the file's area on the ground of the synthetic
// survey (the terrain of ../shared/tools/gen_aerial.cpp); five wire kinds run along each
// row from pole to pole at different heights below the top, and 2 m crossarms near the
// tops make up the rest of the segment count. Coordinates
// are converted from the file's projected CRS (EPSG) to WGS 84 degrees, as the page
// would send them.
// With POLES = 0 and SEGMENTS = 0 the model is empty (a plain rewrite of the file).

#include <proj.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "las/header.hpp"

namespace {

struct Lonlat {
  double lon, lat, z;
};
using Polyline = std::vector<Lonlat>;
using Group = std::vector<Polyline>;

constexpr int kRows = 20;
constexpr int kWireKinds = 5;  // primary, secondary, telecom, underbuilt, service
constexpr double kPoleHeight = 12.0;

// Ground height of gen_aerial's synthetic terrain at projected x, y.
double ground(double x, double y) {
  return 120 + 18 * std::sin(x / 170.0) * std::cos(y / 230.0) + 4 * std::sin((x + y) / 37.0);
}

class Projector {
 public:
  explicit Projector(int epsg) {
    ctx_ = proj_context_create();
    const std::string from = "EPSG:" + std::to_string(epsg);
    PJ* raw = proj_create_crs_to_crs(ctx_, from.c_str(), "EPSG:4326", nullptr);
    if (raw) {
      pj_ = proj_normalize_for_visualization(ctx_, raw);  // longitude first
      proj_destroy(raw);
    }
  }
  ~Projector() {
    if (pj_) proj_destroy(pj_);
    proj_context_destroy(ctx_);
  }
  bool ok() const { return pj_ != nullptr; }
  Lonlat operator()(double x, double y, double z) const {
    const PJ_COORD c = proj_trans(pj_, PJ_FWD, proj_coord(x, y, z, 0));
    return {c.xyz.x, c.xyz.y, c.xyz.z};
  }

 private:
  PJ_CONTEXT* ctx_ = nullptr;
  PJ* pj_ = nullptr;
};

void print_group(const char* key, const Group& group) {
  std::printf("\"%s\":[", key);
  for (size_t i = 0; i < group.size(); ++i) {
    std::printf("%s[", i ? "," : "");
    for (size_t j = 0; j < group[i].size(); ++j) {
      const Lonlat& p = group[i][j];
      std::printf("%s[%.10f,%.10f,%.4f]", j ? "," : "", p.lon, p.lat, p.z);
    }
    std::printf("]");
  }
  std::printf("],\n");
}

// JSON string body for a path (quotes and backslashes escaped; control characters left out).
std::string json_text(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out.push_back('\\');
    if (static_cast<unsigned char>(c) >= 0x20) out.push_back(c);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 6) {
    std::fputs("usage: make_classify_request INPUT OUTPUT EPSG [POLES [SEGMENTS]]\n", stderr);
    return 2;
  }
  const std::string input = argv[1], output = argv[2];
  const int epsg = std::atoi(argv[3]);
  const int poles = argc > 4 ? std::atoi(argv[4]) : 1000;
  const int segments = argc > 5 ? std::atoi(argv[5]) : 5000;
  const int per_row = poles / kRows;
  const int wire_segments = kRows * kWireKinds * (per_row > 0 ? per_row - 1 : 0);
  if (poles < 0 || segments < 0 || poles % kRows != 0 || wire_segments > segments) {
    std::fprintf(stderr,
                 "make_classify_request: POLES must be a multiple of %d and SEGMENTS "
                 "at least %d for that many poles\n",
                 kRows, wire_segments);
    return 2;
  }

  std::vector<uint8_t> bytes(375);
  std::ifstream in(input, std::ios::binary);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  auto raw = las::RawHeader::parse(bytes.data(), static_cast<size_t>(in.gcount()));
  if (!raw) {
    std::fprintf(stderr, "make_classify_request: %s: %s\n", input.c_str(),
                 raw.error().message.c_str());
    return 1;
  }
  const Projector project(epsg);
  if (!project.ok()) {
    std::fprintf(stderr, "make_classify_request: no transformation from EPSG:%d\n", epsg);
    return 1;
  }

  const double min_x = raw->min_x, max_x = raw->max_x, min_y = raw->min_y, max_y = raw->max_y;
  const double dx = (max_x - min_x) / (per_row > 0 ? per_row : 1), dy = (max_y - min_y) / kRows;
  auto pole_x = [&](int c) { return min_x + (c + 0.5) * dx; };
  auto row_y = [&](int r) { return min_y + (r + 0.5) * dy; };

  Group pole_group, crossarms;
  std::vector<Group> wires(kWireKinds);
  for (int r = 0; r < kRows && per_row > 0; ++r) {
    const double y = row_y(r);
    for (int c = 0; c < per_row; ++c) {
      const double x = pole_x(c), g = ground(x, y);
      pole_group.push_back({project(x, y, g), project(x, y, g + kPoleHeight)});
    }
    for (int k = 0; k < kWireKinds; ++k) {
      Polyline line;
      for (int c = 0; c < per_row; ++c) {
        const double x = pole_x(c);
        line.push_back(project(x, y, ground(x, y) + kPoleHeight - 1.0 - k));
      }
      if (line.size() >= 2) wires[k].push_back(std::move(line));
    }
  }
  // The remaining segments as crossarms across the rows, stacked below the pole tops.
  for (int i = 0; i < segments - wire_segments; ++i) {
    const int pole = poles > 0 ? i % poles : 0;
    const double x = poles > 0 ? pole_x(pole % per_row) : (min_x + max_x) / 2;
    const double y = poles > 0 ? row_y(pole / per_row) : (min_y + max_y) / 2;
    const double z = ground(x, y) + kPoleHeight - 0.5 - 0.5 * (i / (poles > 0 ? poles : 1));
    crossarms.push_back({project(x, y - 1.0, z), project(x, y + 1.0, z)});
  }

  std::printf("{\"inputPath\":\"%s\",\n\"outputPath\":\"%s\",\n", json_text(input).c_str(),
              json_text(output).c_str());
  print_group("poles", pole_group);
  print_group("primaryWires", wires[0]);
  print_group("secondaryWires", wires[1]);
  print_group("telecomWires", wires[2]);
  print_group("underbuiltWires", wires[3]);
  print_group("guyWires", {});
  print_group("serviceWires", wires[4]);
  print_group("crossarms", crossarms);
  std::printf(
      "\"classes\":{\"poles\":15,\"primaryWires\":14,\"secondaryWires\":13,"
      "\"telecomWires\":16,\"underbuiltWires\":17,\"guyWires\":18,"
      "\"serviceWires\":19,\"crossarms\":20}}\n");
  std::fprintf(stderr, "make_classify_request: %zu poles, %d wire and %zu crossarm segments\n",
               pole_group.size(), wire_segments, crossarms.size());
  return 0;
}
