#pragma once
// Little-endian loads and stores on byte buffers (the host is little-endian x86-64,
// memcpy keeps them free of alignment and aliasing faults).

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace las::bytes {

template <class T>
inline T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
inline void store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

template <class T>
inline void append(std::vector<uint8_t>& out, T v) {
  const size_t at = out.size();
  out.resize(at + sizeof v);
  std::memcpy(out.data() + at, &v, sizeof v);
}

// Copies a text into a fixed NUL-padded field, cutting it at the field's size.
inline void store_text(uint8_t* p, size_t field, const std::string& s) {
  std::memset(p, 0, field);
  std::memcpy(p, s.data(), s.size() < field ? s.size() : field);
}

// A fixed text field up to its first NUL.
inline std::string load_text(const uint8_t* p, size_t field) {
  size_t n = 0;
  while (n < field && p[n] != 0) ++n;
  return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace las::bytes
