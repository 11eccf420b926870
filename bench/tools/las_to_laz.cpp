// Developer tool: re-encodes a LAS file as LAZ with our own LAS/LAZ layer, so that
// benchmark inputs in LAZ come from a fixed encoder.
// las_to_laz INPUT.las OUTPUT.laz

#include <cstdio>
#include <memory>
#include <string>

#include "las/io.hpp"
#include "las/reader.hpp"
#include "las/writer.hpp"

namespace {

int fail(const std::string& what, const las::Error& e) {
  std::fprintf(stderr, "las_to_laz: %s: %s\n", what.c_str(), e.message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: las_to_laz INPUT.las OUTPUT.laz\n", stderr);
    return 2;
  }
  auto source = las::BufferedFileSource::open(argv[1]);
  if (!source) return fail(argv[1], source.error());
  auto reader = las::Reader::open(std::move(*source));
  if (!reader) return fail(argv[1], reader.error());

  las::Header header = (*reader)->header();
  header.point_format.is_compressed = true;
  auto writer = las::Writer::create(argv[2], header);
  if (!writer) return fail(argv[2], writer.error());

  las::Point point;
  uint64_t count = 0;
  for (;;) {
    auto more = (*reader)->read_point(point);
    if (!more) return fail(argv[1], more.error());
    if (!*more) break;
    if (auto r = (*writer)->write_point(point); !r) return fail(argv[2], r.error());
    ++count;
  }
  if (auto r = (*writer)->close(); !r) return fail(argv[2], r.error());
  std::printf("%llu points, %s\n", static_cast<unsigned long long>(count), argv[2]);
  return 0;
}
