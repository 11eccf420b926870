// Layered LAZ chunk speed on real aerial points: the fixtures' autzen points
// (format 3) turned into formats 6 and 7, in chunks of 50,000 points, and in
// chunks of 1,000 points as small COPC nodes have them.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "las/io.hpp"
#include "las/laz.hpp"
#include "laz_autzen_points.hpp"

namespace {

// Both results are dereferenced without a check, so the format must be one that both calls accept.
// The benchmarks pass only 6 and 7.
std::vector<las::LazItem> items(int format) {
  return las::LazVlr::for_copc(*las::Format::from_number(static_cast<uint8_t>(format)))->items;
}

// The benchmark's input: autzen records in the format of the first argument,
// cut into chunks of the second argument's points.
struct CodecInput {
  int format;
  size_t chunk_points;
  std::vector<uint8_t> records;
  // Bytes per record: 30 for format 6 and 36 for any other format. This matches autzen_records,
  // which adds 6 more bytes after offset 30 for format 7.
  size_t len;
  // Counts whole chunks only and drops any remainder. For example, 100,000 format 7 records are
  // 3,600,000 bytes, which gives 2 chunks of 50,000 or 100 chunks of 1,000. An empty records
  // vector, such as one from a missing fixture, gives 0.
  size_t chunks;

  explicit CodecInput(const benchmark::State& state)
      : format(static_cast<int>(state.range(0))),
        chunk_points(static_cast<size_t>(state.range(1))),
        records(laz_bench::autzen_records(
            std::string(KELVORA_FIXTURES_DIR) + "/lazperf_autzen_trim.las", format)),
        len(format == 6 ? 30 : 36),
        chunks(records.size() / len / chunk_points) {}
  // Chunk c starts c times chunk_points times len bytes in, so c must be below chunks.
  const uint8_t* chunk(size_t c) const { return records.data() + c * chunk_points * len; }
};

// Each iteration compresses one chunk into a cleared buffer and then moves to the next chunk,
// wrapping back to the first. bytes keeps the size of the last compressed chunk so that bytes per
// point can be reported.
void encode(benchmark::State& state) {
  const CodecInput in(state);
  if (in.chunks == 0) {
    state.SkipWithError("autzen fixture missing");
    return;
  }
  auto compressor = std::move(*las::ChunkCompressor::create(items(in.format)));
  std::vector<uint8_t> out;
  size_t chunk = 0, bytes = 0;
  for (auto _ : state) {
    out.clear();
    auto r = compressor->compress_chunk(in.chunk(chunk), in.chunk_points, out);
    benchmark::DoNotOptimize(r);
    bytes = out.size();
    chunk = (chunk + 1) % in.chunks;
  }
  state.counters["Mpoints/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * in.chunk_points) / 1e6, benchmark::Counter::kIsRate);
  state.counters["bytes/point"] = static_cast<double>(bytes) / in.chunk_points;
}

// Every chunk is compressed once, before timing starts, into a MemorySource of its own. Each
// iteration then decodes one whole chunk into the same record buffer and moves to the next chunk.
void decode(benchmark::State& state) {
  const CodecInput in(state);
  if (in.chunks == 0) {
    state.SkipWithError("autzen fixture missing");
    return;
  }
  auto compressor = std::move(*las::ChunkCompressor::create(items(in.format)));
  std::vector<std::unique_ptr<las::MemorySource>> sources;
  for (size_t c = 0; c < in.chunks; ++c) {
    std::vector<uint8_t> out;
    (void)compressor->compress_chunk(in.chunk(c), in.chunk_points, out);
    sources.push_back(std::make_unique<las::MemorySource>(std::move(out)));
  }
  auto decompressor = std::move(*las::ChunkDecompressor::create(items(in.format)));
  std::vector<uint8_t> record(in.len);
  size_t chunk = 0;
  for (auto _ : state) {
    las::MemorySource& src = *sources[chunk];
    (void)src.seek(0);
    if (!decompressor->start_chunk(src)) state.SkipWithError("start_chunk failed");
    for (size_t i = 0; i < in.chunk_points; ++i) {
      auto r = decompressor->decompress(record.data());
      benchmark::DoNotOptimize(r);
    }
    benchmark::DoNotOptimize(record.data());
    chunk = (chunk + 1) % in.chunks;
  }
  state.counters["Mpoints/s"] = benchmark::Counter(
      static_cast<double>(state.iterations() * in.chunk_points) / 1e6, benchmark::Counter::kIsRate);
}

// Each Args pair is (point format, points per chunk), which CodecInput reads through range(0) and
// range(1).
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
