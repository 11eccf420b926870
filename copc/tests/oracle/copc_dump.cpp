// Prints what our reader finds in a COPC file, in the form the copc.js
// cross-check prints: one line per hierarchy node, then one line per point of a
// full query (chunks in file order). Doubles print as their bit patterns so that
// the comparison is exact.

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "copc/reader.hpp"

namespace {

void print_double(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  std::printf(" %016" PRIx64, bits);
}

void print_point(const las::Point& p) {
  std::printf("point");
  print_double(p.x);
  print_double(p.y);
  print_double(p.z);
  std::printf(" %u %u %u %d%d%d%d %u %d %d %u %u %ld %u", p.intensity, p.return_number,
              p.number_of_returns, p.is_synthetic, p.is_key_point, p.is_withheld, p.is_overlap,
              p.scanner_channel, p.scan_direction, p.is_edge_of_flight_line, p.classification,
              p.user_data, std::lround(p.scan_angle / 0.006), p.point_source_id);
  if (p.gps_time) print_double(*p.gps_time);
  if (p.color) std::printf(" %u %u %u", p.color->red, p.color->green, p.color->blue);
  if (p.nir) std::printf(" %u", *p.nir);
  if (!p.extra_bytes.empty()) {
    std::printf(" ");
    for (uint8_t b : p.extra_bytes) std::printf("%02x", b);
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: copc_dump FILE.copc.laz\n");
    return 2;
  }
  auto source = las::BufferedFileSource::open(argv[1]);
  if (!source) {
    std::fprintf(stderr, "%s\n", source.error().message.c_str());
    return 1;
  }
  auto reader = copc::open_reader(std::move(*source));
  if (!reader) {
    std::fprintf(stderr, "%s\n", copc::to_string(reader.error()).c_str());
    return 1;
  }
  for (const auto& [key, e] : reader->hierarchy()) {
    std::printf("node %d-%d-%d-%d %d %" PRIu64 " %d\n", key.level, key.x, key.y, key.z,
                e.point_count, e.offset, e.byte_size);
  }
  auto it = copc::query_points(*reader, copc::LodSelection::all(), copc::BoundsSelection::all());
  if (!it) {
    std::fprintf(stderr, "%s\n", copc::to_string(it.error()).c_str());
    return 1;
  }
  las::Point p;
  for (;;) {
    auto r = copc::next_point(*it, p);
    if (!r) {
      std::fprintf(stderr, "%s\n", copc::to_string(r.error()).c_str());
      return 1;
    }
    if (!*r) break;
    print_point(p);
  }
  return 0;
}
