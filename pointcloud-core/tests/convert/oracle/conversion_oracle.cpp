// Test tool for the conversion cross-check.
//   conversion_oracle make-f8 PATH     writes a small format-8 LAS file with extra bytes
//   conversion_oracle INPUT OUTPUT     converts INPUT, then prints every input point as
//                                      the hex of its record in the output's format
#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "copc/reader.hpp"
#include "las/reader.hpp"
#include "las/writer.hpp"
#include "pointcloud/convert/conversion.hpp"

namespace {

// Reports nothing and never asks for a cancel, so a conversion started with it runs to its end and
// only the hex lines reach stdout.
class Silent final : public pointcloud::ProgressReporter {
 public:
  void report_conversion(pointcloud::ConversionProgress) override {}
  void report_classification(pointcloud::ClassificationProgress) override {}
  bool is_cancelled() override { return false; }
};

// Writes 30,000 points in format 8 with 3 extra bytes, then returns 0, or 1 if writing or closing
// fails; the fixed seed 8 gives the same file on every run.
int make_format8(const std::string& path) {
  las::Header h;
  h.version = {1, 4};
  h.point_format = *las::Format::from_number(8);
  h.point_format.extra_bytes = 3;
  h.transforms = {{0.01, 1000}, {0.01, 2000}, {0.01, 0}};
  auto w = las::Writer::create(path, h);
  if (!w) return std::fprintf(stderr, "%s\n", w.error().message.c_str()), 1;
  std::mt19937_64 rng(8);
  for (int i = 0; i < 30000; ++i) {
    las::Point p;
    // Coordinates are drawn in hundredths to fit the 0.01 scale: x runs from 1000 to 1499.99, for
    // example.
    p.x = 1000 + static_cast<double>(rng() % 50000) / 100;
    p.y = 2000 + static_cast<double>(rng() % 50000) / 100;
    p.z = static_cast<double>(rng() % 3000) / 100;
    p.intensity = static_cast<uint16_t>(rng());
    p.number_of_returns = static_cast<uint8_t>(1 + rng() % 15);
    // Drawn after the number of returns, so it stays within 1..number_of_returns, itself 1..15.
    p.return_number = static_cast<uint8_t>(1 + rng() % p.number_of_returns);
    p.classification = static_cast<uint8_t>(rng() % 256);
    p.is_synthetic = rng() & 1;
    p.is_withheld = rng() & 1;
    p.scanner_channel = static_cast<uint8_t>(rng() % 4);
    // An integer in -15000..14999 times 0.006, which gives about -90 to 89.994.
    p.scan_angle = static_cast<float>(static_cast<int>(rng() % 30000) - 15000) * 0.006f;
    p.user_data = static_cast<uint8_t>(rng());
    p.point_source_id = static_cast<uint16_t>(rng());
    p.gps_time = static_cast<double>(rng() % 1000000) / 7;
    p.color = las::Color{static_cast<uint16_t>(rng()), static_cast<uint16_t>(rng()),
                         static_cast<uint16_t>(rng())};
    p.nir = static_cast<uint16_t>(rng());
    // The third extra byte is always 7, whatever the generator gives.
    p.extra_bytes = {static_cast<uint8_t>(rng()), static_cast<uint8_t>(rng()), 7};
    if (auto r = (*w)->write_point(p); !r)
      return std::fprintf(stderr, "%s\n", r.error().message.c_str()), 1;
  }
  auto closed = (*w)->close();
  return closed ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // "make-f8" needs exactly one path; any other call needs exactly two paths or exits with code 2.
  if (argc == 3 && std::string(argv[1]) == "make-f8") return make_format8(argv[2]);
  if (argc != 3) return 2;
  const std::string input = argv[1], output = argv[2];
  auto result = pointcloud::run_conversion({std::make_unique<Silent>(), input, output, {}});
  if (!result) {
    std::printf("error %s\n", result.error().c_str());
    return 1;
  }
  auto copc_reader = copc::open_reader(std::move(*las::BufferedFileSource::open(output)));
  if (!copc_reader) return 1;
  // Format and transforms come from the output header, so each input point is encoded as the
  // output would hold it.
  const las::Format format = copc_reader->header().point_format;
  const las::Transforms transforms = copc_reader->header().transforms;

  auto reader = las::Reader::open(std::move(*las::BufferedFileSource::open(input)));
  if (!reader) return 1;
  std::vector<uint8_t> record(format.len());
  las::Point p;
  std::string line;
  for (;;) {
    auto r = (*reader)->read_point(p);
    // A failed read prints no line and the loop reads on; a read that answers false ends the
    // listing.
    if (!r) continue;
    if (!*r) break;
    if (!las::encode_point(p, format, transforms, record.data())) return 1;
    line.clear();
    static const char* kHex = "0123456789abcdef";
    // Each byte becomes two lowercase hex digits, high nibble first: 0xA7 prints as "a7".
    for (uint8_t b : record) {
      line += kHex[b >> 4];
      line += kHex[b & 15];
    }
    std::puts(line.c_str());
  }
  return 0;
}
