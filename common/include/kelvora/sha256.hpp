#pragma once
// SHA-256 (FIPS 180-4): the page's script hashes and the test checks of decoded
// records against the fixtures' reference digests.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kelvora {

// Hashes data given in pieces.
class Sha256 {
 public:
  void update(const std::uint8_t* data, std::size_t n);
  // The digest of everything given; the hasher is spent afterwards.
  std::array<std::uint8_t, 32> digest();
  // The digest as 64 lower-case hexadecimal digits.
  std::string hex();

 private:
  void compress(const std::uint8_t* block);

  std::uint32_t h_[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::uint8_t block_[64] = {};
  std::size_t fill_ = 0;
  std::uint64_t length_ = 0;
};

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);

}  // namespace kelvora
