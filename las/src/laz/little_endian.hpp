#pragma once
// Little-endian loads and stores for the LAZ code (x86-64 host; memcpy keeps
// them free of alignment faults).

#include <cstdint>
#include <cstring>
#include <vector>

namespace las::laz {

template <class T>
inline T load_le(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
inline void store_le(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

template <class T>
inline void append_le(std::vector<uint8_t>& out, T v) {
  const size_t at = out.size();
  out.resize(at + sizeof v);
  std::memcpy(out.data() + at, &v, sizeof v);
}

}  // namespace las::laz
