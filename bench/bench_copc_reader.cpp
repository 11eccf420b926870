// Reader speed: points per second of a full query, and the time of a small-box
// query, which must decode only the chunks whose cubes meet the box.
//
// usage: bench_copc_reader [FILE.copc.laz]
// Without a file, a synthetic COPC file of 5,000,000+ points is made once in
// the temporary folder and reused.

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "copc/reader.hpp"
#include "copc/records.hpp"
#include "las/header.hpp"
#include "las/laz.hpp"
#include "las/point.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDepth = 5;             // levels 0..4: 4681 nodes
constexpr int kPointsPerNode = 1100;  // 5,149,100 points
constexpr double kHalfsize = 512;

bool fail(const std::string& what) {
  std::fprintf(stderr, "bench_copc_reader: %s\n", what.c_str());
  return false;
}

// Every node of a full octree of kDepth levels gets kPointsPerNode random points
// inside its cube, one chunk per node.
bool make_file(const std::string& path) {
  las::Format format = *las::Format::from_number(6);
  format.is_compressed = true;
  const las::Transforms tr{{0.001, 0}, {0.001, 0}, {0.001, 0}};
  auto laz = las::LazVlr::for_copc(format);
  if (!laz) return fail(laz.error().message);
  auto compressor = las::ChunkCompressor::create(laz->items);
  if (!compressor) return fail(compressor.error().message);

  copc::CopcInfo info;
  info.halfsize = kHalfsize;
  info.spacing = 2 * kHalfsize / 147;
  std::vector<las::Vlr> vlrs{copc::copc_info_to_vlr(info), laz->to_vlr()};
  uint64_t point_data = copc::kHeaderSize;
  for (const auto& v : vlrs) point_data += las::kVlrHeaderSize + v.data.size();

  std::vector<uint8_t> body(8, 0xFF);
  std::vector<copc::Entry> entries;
  std::vector<uint8_t> records(kPointsPerNode * format.len());
  std::mt19937_64 rng(7);
  las::Point p;
  p.return_number = p.number_of_returns = 1;
  for (int level = 0; level < kDepth; ++level) {
    const int n = 1 << level;
    const double side = 2 * kHalfsize / n;
    for (int x = 0; x < n; ++x)
      for (int y = 0; y < n; ++y)
        for (int z = 0; z < n; ++z) {
          std::uniform_real_distribution<double> u(0, side);
          for (int i = 0; i < kPointsPerNode; ++i) {
            p.x = -kHalfsize + x * side + u(rng);
            p.y = -kHalfsize + y * side + u(rng);
            p.z = -kHalfsize + z * side + u(rng);
            p.intensity = static_cast<uint16_t>(i);
            p.gps_time = i * 0.5;
            if (!las::encode_point(p, format, tr, records.data() + i * format.len())) {
              return fail("point encoding failed");
            }
          }
          const size_t at = body.size();
          if (auto r = (*compressor)->compress_chunk(records.data(), kPointsPerNode, body); !r) {
            return fail(r.error().message);
          }
          entries.push_back(copc::Entry{{level, x, y, z},
                                        point_data + at,
                                        static_cast<int32_t>(body.size() - at),
                                        kPointsPerNode});
        }
  }
  const uint64_t evlr_start = point_data + body.size();
  info.root_hier_offset = evlr_start + las::kEvlrHeaderSize;
  info.root_hier_size = entries.size() * copc::kEntrySize;
  vlrs[0] = copc::copc_info_to_vlr(info);

  const uint64_t total = entries.size() * uint64_t{kPointsPerNode};
  las::RawHeader raw;
  raw.version_minor = 4;
  raw.header_size = copc::kHeaderSize;
  raw.offset_to_point_data = static_cast<uint32_t>(point_data);
  raw.number_of_variable_length_records = 2;
  raw.point_data_record_format = 6 | 0x80;
  raw.point_data_record_length = format.len();
  raw.x_scale_factor = raw.y_scale_factor = raw.z_scale_factor = 0.001;
  raw.min_x = raw.min_y = raw.min_z = -kHalfsize;
  raw.max_x = raw.max_y = raw.max_z = kHalfsize;
  raw.number_of_point_records = static_cast<uint32_t>(total);
  raw.large_number_of_point_records = total;
  raw.start_of_first_evlr = evlr_start;
  raw.number_of_evlrs = 1;

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  auto put = [&out](const std::vector<uint8_t>& b) {
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  };
  put(raw.to_bytes());
  for (const auto& v : vlrs) {
    auto b = las::vlr_to_bytes(v);
    if (!b) return fail(b.error().message);
    put(*b);
  }
  put(body);
  put(las::evlr_to_bytes(copc::hierarchy_to_vlr(entries)));
  return static_cast<bool>(out.flush()) || fail("cannot write " + path);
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
        (std::filesystem::temp_directory_path() / "kelvora_bench_copc_reader_v1.copc.laz").string();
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

  // A box of 1/1000 of the cube's volume near one corner.
  const copc::CopcInfo& info = reader->copc_info();
  const double h = info.halfsize;
  const copc::Bounds box{
      {info.center_x - 0.9 * h, info.center_y - 0.9 * h, info.center_z - 0.9 * h},
      {info.center_x - 0.7 * h, info.center_y - 0.7 * h, info.center_z - 0.7 * h}};
  t0 = Clock::now();
  auto it =
      copc::query_points(*reader, copc::LodSelection::all(), copc::BoundsSelection::within(box));
  if (!it) return 1;
  const size_t chunks = it->nodes().size();
  for (const auto& node : it->nodes()) {
    if (!overlaps(box, node.bounds)) {
      std::fprintf(stderr, "bench_copc_reader: a chunk outside the box was selected\n");
      return 1;
    }
  }
  const int64_t inside = drain(*it);
  if (inside < 0) return 1;
  const double box_s = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("small box: %.3f ms, %zu of %zu chunks decoded, %lld points inside\n", box_s * 1e3,
              chunks, reader->entry_count(), static_cast<long long>(inside));
  return 0;
}
