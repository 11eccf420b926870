#pragma once
// Real aerial points for the LAZ benchmarks: the first 100,000 points of the
// fixtures' autzen file (format 3) as format 6 or 7 records.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace laz_bench {

inline constexpr size_t kMaxChunkPoints = 50000;

template <class T>
inline T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Format 6 or 7 records from the format 3 records of the autzen fixture.
inline std::vector<uint8_t> autzen_records(const std::string& las_path, int format) {
  std::ifstream in(las_path, std::ios::binary);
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

}  // namespace laz_bench
