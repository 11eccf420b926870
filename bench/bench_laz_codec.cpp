// Layered LAZ chunk speed on real aerial points: the fixtures' autzen points
// (format 3) turned into formats 6 and 7, in chunks of 50,000 points, and in
// chunks of 1,000 points as small COPC nodes have them.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "las/io.hpp"
#include "las/laz.hpp"

namespace {

constexpr size_t kMaxChunkPoints = 50000;

template <class T>
T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Format 6 or 7 records from the format 3 records of the autzen fixture.
std::vector<uint8_t> autzen_records(int format) {
  std::ifstream in(std::string(KELVORA_FIXTURES_DIR) + "/lazperf_autzen_trim.las",
                   std::ios::binary);
  const std::vector<uint8_t> file(std::istreambuf_iterator<char>(in), {});
  if (file.size() < 375) return {};
  const uint32_t start = load<uint32_t>(file.data() + 96);
  const uint16_t in_len = load<uint16_t>(file.data() + 105);
  const uint32_t count = load<uint32_t>(file.data() + 107);
  const size_t len = format == 6 ? 30 : 36;
  const size_t n = std::min<size_t>(count, 2 * kMaxChunkPoints);
  std::vector<uint8_t> out(n * len, 0);
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = file.data() + start + i * in_len;
    uint8_t* q = out.data() + i * len;
    std::memcpy(q, p, 14);  // x, y, z, intensity
    const uint8_t r = p[14] & 7, nr = (p[14] >> 3) & 7;
    q[14] = static_cast<uint8_t>(r | (nr << 4));
    const uint8_t cls = p[15] & 31;
    q[15] = static_cast<uint8_t>(((p[15] >> 5) & 7) | (cls == 12 ? 8 : 0) | (p[14] & 0xC0));
    q[16] = cls;
    q[17] = p[17];
    const auto angle = static_cast<int16_t>(std::lround(static_cast<int8_t>(p[16]) / 0.006));
    std::memcpy(q + 18, &angle, 2);
    std::memcpy(q + 20, p + 18, 2);  // point source id
    std::memcpy(q + 22, p + 20, 8);  // gps time
    if (format == 7) std::memcpy(q + 30, p + 28, 6);
  }
  return out;
}

std::vector<las::LazItem> items(int format) {
  return las::LazVlr::for_copc(*las::Format::from_number(static_cast<uint8_t>(format)))->items;
}

void encode(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const auto chunk_points = static_cast<size_t>(state.range(1));
  const auto records = autzen_records(format);
  const size_t len = format == 6 ? 30 : 36;
  const size_t chunks = records.size() / len / chunk_points;
  if (chunks == 0) {
    state.SkipWithError("autzen fixture missing");
    return;
  }
  auto compressor = std::move(*las::ChunkCompressor::create(items(format)));
  std::vector<uint8_t> out;
  size_t chunk = 0, bytes = 0;
  for (auto _ : state) {
    out.clear();
    auto r =
        compressor->compress_chunk(records.data() + chunk * chunk_points * len, chunk_points, out);
    benchmark::DoNotOptimize(r);
    bytes = out.size();
    chunk = (chunk + 1) % chunks;
  }
  state.counters["Mpoints/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * chunk_points) / 1e6, benchmark::Counter::kIsRate);
  state.counters["bytes/point"] = static_cast<double>(bytes) / chunk_points;
}

void decode(benchmark::State& state) {
  const int format = static_cast<int>(state.range(0));
  const auto chunk_points = static_cast<size_t>(state.range(1));
  const auto records = autzen_records(format);
  const size_t len = format == 6 ? 30 : 36;
  const size_t chunks = records.size() / len / chunk_points;
  if (chunks == 0) {
    state.SkipWithError("autzen fixture missing");
    return;
  }
  auto compressor = std::move(*las::ChunkCompressor::create(items(format)));
  std::vector<std::unique_ptr<las::MemorySource>> sources;
  for (size_t c = 0; c < chunks; ++c) {
    std::vector<uint8_t> out;
    (void)compressor->compress_chunk(records.data() + c * chunk_points * len, chunk_points, out);
    sources.push_back(std::make_unique<las::MemorySource>(std::move(out)));
  }
  auto decompressor = std::move(*las::ChunkDecompressor::create(items(format)));
  std::vector<uint8_t> record(len);
  size_t chunk = 0;
  for (auto _ : state) {
    las::MemorySource& src = *sources[chunk];
    (void)src.seek(0);
    if (!decompressor->start_chunk(src)) state.SkipWithError("start_chunk failed");
    for (size_t i = 0; i < chunk_points; ++i) {
      auto r = decompressor->decompress(record.data());
      benchmark::DoNotOptimize(r);
    }
    benchmark::DoNotOptimize(record.data());
    chunk = (chunk + 1) % chunks;
  }
  state.counters["Mpoints/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * chunk_points) / 1e6, benchmark::Counter::kIsRate);
}

BENCHMARK(encode)
    ->Name("laz_encode_format_points")
    ->Args({6, 50000})
    ->Args({7, 50000})
    ->Args({7, 1000})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(decode)
    ->Name("laz_decode_format_points")
    ->Args({6, 50000})
    ->Args({7, 50000})
    ->Args({7, 1000})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
