// LAZ decoding throughput on real files (point formats 1 and 3), each file
// decoded again and again until at least 1,000,000 points went through the
// reader; and plain LAS reading for comparison. Reported as M points/s.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "las/reader.hpp"

namespace {

constexpr uint64_t kMinPoints = 1000000;

std::string fixture(const char* name) {
  return std::string(KELVORA_FIXTURES_DIR) + "/" + name;
}

// Decodes the whole file through read_record (or read_point) once; gives the points read.
uint64_t read_file(const std::string& path, bool points, benchmark::State& state) {
  auto source = las::BufferedFileSource::open(path);
  if (!source) {
    state.SkipWithError(source.error().message.c_str());
    return 0;
  }
  auto reader = las::Reader::open(std::move(*source));
  if (!reader) {
    state.SkipWithError(reader.error().message.c_str());
    return 0;
  }
  std::vector<uint8_t> record((*reader)->header().point_format.len());
  las::Point p;
  uint64_t n = 0;
  for (;;) {
    auto got = points ? (*reader)->read_point(p) : (*reader)->read_record(record.data());
    if (!got) {
      state.SkipWithError(got.error().message.c_str());
      return n;
    }
    if (!*got) break;
    ++n;
  }
  benchmark::DoNotOptimize(record.data());
  benchmark::DoNotOptimize(p);
  return n;
}

void decode(benchmark::State& state, const char* name, bool points) {
  const std::string path = fixture(name);
  uint64_t total = 0;
  for (auto _ : state) {
    uint64_t n = 0;
    while (n < kMinPoints) {
      const uint64_t got = read_file(path, points, state);
      if (got == 0) return;
      n += got;
    }
    total += n;
  }
  state.counters["Mpoints/s"] =
      benchmark::Counter(static_cast<double>(total) / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(decode, laz_autzen_format3_records, "lazperf_autzen_trim.laz", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, laz_1815_format1_records, "lazperf_1815.laz", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, laz_ellipsoid_format3_records, "copcjs_ellipsoid.laz", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, laz_autzen_format3_points, "lazperf_autzen_trim.laz", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, las_autzen_format3_records, "lazperf_autzen_trim.las", false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decode, las_autzen_format3_points, "lazperf_autzen_trim.las", true)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
