// Reader speed: points per second of a full query, and the time of a small-box
// query, which must decode only the chunks whose cubes meet the box.
//
// usage: bench_copc_reader [FILE.copc.laz]
// Without a file, the COPC writer makes one of 5,000,000 synthetic survey points
// once in the temporary folder, and later runs reuse it.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

#include "copc/reader.hpp"
#include "copc/writer.hpp"
#include "las/io.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint64_t kPoints = 5'000'000;
// A 4 km x 4 km survey over gentle terrain, as the COPC writer lays it out.
constexpr double kMinX = 500000, kMinY = 4100000, kExtent = 4000;

uint64_t splitmix(uint64_t& state) {
  uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double unit(uint64_t& state) {
  return static_cast<double>(splitmix(state) >> 11) * 0x1.0p-53;
}

bool fail(const std::string& what) {
  std::fprintf(stderr, "bench_copc_reader: %s\n", what.c_str());
  return false;
}

bool make_file(const std::string& path) {
  auto file = las::OutputFile::create(path);
  if (!file) return fail(file.error().message);
  las::Header h;
  h.version = las::Version{1, 4};
  h.point_format = *las::Format::from_number(6);
  h.transforms = las::Transforms{{0.01, kMinX}, {0.01, kMinY}, {0.01, 0}};
  h.bounds = copc::Bounds{{kMinX, kMinY, 150}, {kMinX + kExtent, kMinY + kExtent, 230}};
  auto writer = copc::create_writer(std::move(*file), h);
  if (!writer) return fail(copc::to_string(writer.error()));
  uint64_t rng = 7;
  uint64_t i = 0;
  auto next = [&](las::Point& p) {
    if (i >= kPoints) return false;
    p.x = kMinX + unit(rng) * kExtent;
    p.y = kMinY + unit(rng) * kExtent;
    const bool vegetation = unit(rng) < 0.3;
    p.z = 180 + 15 * std::sin(p.x / 400) * std::cos(p.y / 550) +
          (vegetation ? unit(rng) * 25 : unit(rng) * 0.3);
    p.intensity = static_cast<uint16_t>(splitmix(rng) & 0xfff);
    p.number_of_returns = vegetation ? 3 : 1;
    p.return_number = vegetation ? static_cast<uint8_t>(1 + splitmix(rng) % 3) : 1;
    p.classification = vegetation ? 5 : 2;
    p.gps_time = 300000.0 + static_cast<double>(i) * 1e-5;
    ++i;
    return true;
  };
  copc::FunctionPointStream points(next);
  auto written = copc::write_points(**writer, points, kPoints);
  if (!written) return fail(copc::to_string(written.error()));
  return true;
}

copc::Result<copc::CopcReader> open_file(const std::string& path) {
  auto source = las::BufferedFileSource::open(path);
  if (!source) return copc::unexpected(copc::CopcError::from(source.error()));
  return copc::open_reader(std::move(*source));
}

bool overlaps(const copc::Bounds& a, const copc::Bounds& b) {
  return !(a.max.x < b.min.x || b.max.x < a.min.x || a.max.y < b.min.y || b.max.y < a.min.y ||
           a.max.z < b.min.z || b.max.z < a.min.z);
}

// Runs a query to its end; returns the points read or -1 on an error.
int64_t drain(copc::PointIter& it) {
  las::Point p;
  int64_t n = 0;
  for (;;) {
    auto r = copc::next_point(it, p);
    if (!r) {
      std::fprintf(stderr, "bench_copc_reader: %s\n", copc::to_string(r.error()).c_str());
      return -1;
    }
    if (!*r) return n;
    ++n;
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string path;
  if (argc > 1) {
    path = argv[1];
  } else {
    path =
        (std::filesystem::temp_directory_path() / "kelvora_bench_copc_reader_v2.copc.laz").string();
    if (!std::filesystem::exists(path)) {
      const auto t0 = Clock::now();
      if (!make_file(path)) {
        std::filesystem::remove(path);
        return 1;
      }
      std::printf("made %s in %.1f s\n", path.c_str(),
                  std::chrono::duration<double>(Clock::now() - t0).count());
    }
  }

  auto t0 = Clock::now();
  auto reader = open_file(path);
  if (!reader) {
    std::fprintf(stderr, "bench_copc_reader: %s\n", copc::to_string(reader.error()).c_str());
    return 1;
  }
  const double open_s = std::chrono::duration<double>(Clock::now() - t0).count();

  double best = 0;
  int64_t points = 0;
  for (int round = 0; round < 3; ++round) {
    auto it = copc::query_points(*reader, copc::LodSelection::all(), copc::BoundsSelection::all());
    if (!it) return 1;
    t0 = Clock::now();
    points = drain(*it);
    if (points < 0) return 1;
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    best = std::max(best, static_cast<double>(points) / s);
  }
  std::printf("open: %.3f ms, %zu nodes\n", open_s * 1e3, reader->entry_count());
  std::printf("full query: %lld points, %.2f Mpoints/s (best of 3)\n",
              static_cast<long long>(points), best / 1e6);

  // A column of 1/100 by 1/100 of the data's extent, all heights, off the centre
  // so that it does not sit on the borders of the upper levels' cubes.
  const copc::Bounds& b = reader->header().bounds;
  const double dx = b.max.x - b.min.x, dy = b.max.y - b.min.y;
  const copc::Bounds box{{b.min.x + 0.37 * dx, b.min.y + 0.61 * dy, b.min.z},
                         {b.min.x + 0.38 * dx, b.min.y + 0.62 * dy, b.max.z}};
  t0 = Clock::now();
  auto it =
      copc::query_points(*reader, copc::LodSelection::all(), copc::BoundsSelection::within(box));
  if (!it) return 1;
  const size_t chunks = it->nodes().size();
  const int64_t decoded = it->total_points_left();
  for (const auto& node : it->nodes()) {
    if (!overlaps(box, node.bounds)) {
      std::fprintf(stderr, "bench_copc_reader: a chunk outside the box was selected\n");
      return 1;
    }
  }
  const int64_t inside = drain(*it);
  if (inside < 0) return 1;
  const double box_s = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("small box: %.3f ms, %zu of %zu chunks (%lld points) decoded, %lld points inside\n",
              box_s * 1e3, chunks, reader->entry_count(), static_cast<long long>(decoded),
              static_cast<long long>(inside));
  return 0;
}
