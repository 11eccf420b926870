#pragma once
// Helpers of the LAZ tests: raw little-endian reads of whole files and the
// chunks of a LAZ file located through its chunk table.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "las/laz.hpp"
#include "test_support.hpp"

namespace laztest {

template <class T>
T load(const std::vector<uint8_t>& b, size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

// What a LAZ file says about its point data, read straight from its bytes.
struct LazFileLayout {
  las::LazVlr vlr;
  uint64_t point_offset = 0;
  uint64_t table_offset = 0;
  uint64_t points = 0;
  uint16_t record_len = 0;
  double scale[3] = {}, offset[3] = {}, max[3] = {}, min[3] = {};
};

inline LazFileLayout layout_of(const std::vector<uint8_t>& file) {
  LazFileLayout l;
  l.point_offset = load<uint32_t>(file, 96);
  l.record_len = load<uint16_t>(file, 105);
  l.points = file[25] == 4 ? load<uint64_t>(file, 247) : load<uint32_t>(file, 107);
  for (int a = 0; a < 3; ++a) {
    l.scale[a] = load<double>(file, 131 + 8 * a);
    l.offset[a] = load<double>(file, 155 + 8 * a);
    l.max[a] = load<double>(file, 179 + 16 * a);
    l.min[a] = load<double>(file, 187 + 16 * a);
  }
  size_t at = load<uint16_t>(file, 94);
  const uint32_t vlrs = load<uint32_t>(file, 100);
  for (uint32_t i = 0; i < vlrs; ++i) {
    const std::string user(reinterpret_cast<const char*>(file.data() + at + 2));
    const uint16_t id = load<uint16_t>(file, at + 18);
    const uint16_t len = load<uint16_t>(file, at + 20);
    if (user.rfind("laszip encoded", 0) == 0 && id == 22204) {
      l.vlr = *las::LazVlr::from_bytes(file.data() + at + 54, len);
    }
    at += 54 + len;
  }
  l.table_offset = static_cast<uint64_t>(load<int64_t>(file, l.point_offset));
  return l;
}

}  // namespace laztest
