#pragma once
// Variable-length records (VLR) and extended ones (EVLR).

#include <cstdint>
#include <string>
#include <vector>

namespace las {

struct Vlr {
  std::string user_id;  // without NUL padding, at most 16 bytes when written
  uint16_t record_id = 0;
  std::string description;  // without NUL padding, at most 32 bytes when written
  std::vector<uint8_t> data;

  friend bool operator==(const Vlr&, const Vlr&) = default;
};

inline constexpr size_t kVlrHeaderSize = 54;
inline constexpr size_t kEvlrHeaderSize = 60;

}  // namespace las
