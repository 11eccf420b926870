// Point transforms per second through the projection layer, as the conversion
// uses it: one call per point, file coordinates in and out.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "pointcloud/crs/projection.hpp"

namespace {

using pointcloud::crs::Projection;
using pointcloud::crs::Transformer;

// Builds 65,536 points on a 256 by 256 grid 390 m apart, starting at x 450000 and y 5450000, with
// z cycling from 200 to 249. For example, i = 257 gives x 450390, y 5450390 and z 207. The reserve
// means the vector is never reallocated while it fills.
std::vector<kelvora::Vector> utm33_points() {
  std::vector<kelvora::Vector> points;
  points.reserve(1 << 16);
  for (int i = 0; i < (1 << 16); ++i) {
    points.push_back({450000.0 + (i % 256) * 390.0, 5450000.0 + (i / 256) * 390.0, 200.0 + i % 50});
  }
  return points;
}

// Any failure ends the process with status 1, so a benchmark never starts without a working
// transformer.
Transformer make_transformer(uint16_t from, uint16_t to) {
  auto source = pointcloud::crs::projection_for_epsg(from, std::nullopt);
  auto target = pointcloud::crs::projection_for_epsg(to, std::nullopt);
  if (!source || !target) {
    std::fprintf(stderr, "projection failed\n");
    std::exit(1);
  }
  auto t = Transformer::create(*source, *target);
  if (!t) {
    std::fprintf(stderr, "transformer failed: %s\n", t.error().debug_text().c_str());
    std::exit(1);
  }
  return std::move(*t);
}

// Each iteration transforms all 65,536 points with one call per point. A failed transform is
// counted instead of stopping the run, and setting items to iterations times the point count makes
// the report points per second.
void transform_per_point(benchmark::State& state, uint16_t from, uint16_t to) {
  Transformer t = make_transformer(from, to);
  const std::vector<kelvora::Vector> points = utm33_points();
  size_t failed = 0;
  for (auto _ : state) {
    for (const kelvora::Vector& p : points) {
      auto r = t.transform_file_point(p);
      if (!r) ++failed;
      benchmark::DoNotOptimize(r);
    }
  }
  if (failed) state.SkipWithError("transform failures");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * points.size()));
}

// These are EPSG codes: UTM zone 33N to zone 32N, and UTM zone 33N to WGS 84 geographic.
void BM_UtmToUtm(benchmark::State& state) {
  transform_per_point(state, 32633, 32632);
}
void BM_UtmToWgs84(benchmark::State& state) {
  transform_per_point(state, 32633, 4326);
}

BENCHMARK(BM_UtmToUtm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UtmToWgs84)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
