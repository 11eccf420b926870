#pragma once
// Point records for LAZ codec tests of formats 6 to 8: random records over
// every field's full range, runs of equal records, one field changing at a
// time and smooth aerial-like sequences, mixed in one stream.

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "las/laz.hpp"

namespace laztest {

struct Layout {
  uint8_t format;
  uint16_t extra;
  size_t len() const { return (format == 6 ? 30 : format == 7 ? 36 : 38) + extra; }
};

inline std::vector<las::LazItem> items_of(Layout l) {
  auto f = las::Format::from_number(l.format);
  f->extra_bytes = l.extra;
  return las::LazVlr::for_copc(*f)->items;
}

inline std::vector<uint8_t> make_records(Layout l, size_t count, uint32_t seed) {
  std::mt19937_64 rng(seed);
  const size_t len = l.len();
  std::vector<uint8_t> out(count * len);
  std::vector<uint8_t> cur(len);
  for (auto& b : cur) b = static_cast<uint8_t>(rng());
  int32_t x = 1000, y = 2000, z = 300;
  double t = 1.0e8;
  for (size_t i = 0; i < count; ++i) {
    const size_t phase = (i / 97) % 6;
    if (phase == 0) {
      // Anything at all: every byte, so every field, over its full range.
      for (auto& b : cur) b = static_cast<uint8_t>(rng());
    } else if (phase == 1) {
      // A run of identical points.
    } else if (phase == 2) {
      // One field at a time changes (byte ranges of the record's fields).
      static const size_t starts[] = {0, 4, 8, 12, 14, 15, 16, 17, 18, 20, 22, 30, 32, 34, 36};
      const size_t s = starts[rng() % 15];
      if (s < len)
        cur[s + rng() % (s >= 22 && s < 30 ? 8 : 2) % (len - s)] ^= uint8_t(1 + rng() % 255);
    } else {
      // Aerial-like: small steps, returns cycling, slowly rising time.
      x += static_cast<int32_t>(rng() % 200) - 100;
      y += static_cast<int32_t>(rng() % 50);
      z += static_cast<int32_t>(rng() % 21) - 10;
      t += (rng() % 4 == 0) ? 0.0 : 1e-5 * double(1 + rng() % 3);
      std::memcpy(cur.data(), &x, 4);
      std::memcpy(cur.data() + 4, &y, 4);
      std::memcpy(cur.data() + 8, &z, 4);
      const uint8_t n = static_cast<uint8_t>(1 + rng() % 4);
      cur[14] = static_cast<uint8_t>((1 + rng() % n) | (n << 4));
      cur[15] &= 0xCF;  // one scanner channel
      cur[16] = static_cast<uint8_t>(rng() % 3 == 0 ? 2 : 1);
      std::memcpy(cur.data() + 22, &t, 8);
      if (len > 30) cur[30 + rng() % (len - 30)] = static_cast<uint8_t>(rng());
    }
    std::memcpy(out.data() + i * len, cur.data(), len);
  }
  return out;
}

// Records in which only x, y and the GPS time change: every other layer of
// the chunk stays empty, so the decoder must repeat those values.
inline std::vector<uint8_t> make_sparse_records(Layout l, size_t count, uint32_t seed) {
  std::mt19937_64 rng(seed);
  const size_t len = l.len();
  std::vector<uint8_t> out(count * len);
  std::vector<uint8_t> cur(len);
  for (auto& b : cur) b = static_cast<uint8_t>(rng());
  cur[15] &= 0xCF;  // scanner channel 0
  int32_t x = 0, y = 0;
  double t = 5.0e5;
  for (size_t i = 0; i < count; ++i) {
    x += static_cast<int32_t>(rng() % 300) - 150;
    y += static_cast<int32_t>(rng() % 40);
    t += 2e-5;
    std::memcpy(cur.data(), &x, 4);
    std::memcpy(cur.data() + 4, &y, 4);
    std::memcpy(cur.data() + 22, &t, 8);
    std::memcpy(out.data() + i * len, cur.data(), len);
  }
  return out;
}

}  // namespace laztest
