#pragma once
// Latin-1 bytes to UTF-8 text: every byte becomes the character of its number.

#include <cstdint>
#include <span>
#include <string>

namespace pointcloud::crs {

inline std::string latin1_to_utf8(std::span<const uint8_t> bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (uint8_t b : bytes) {
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      out += static_cast<char>(0xc0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3f));
    }
  }
  return out;
}

}  // namespace pointcloud::crs
