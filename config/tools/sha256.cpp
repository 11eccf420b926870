/*
 * Encodes bytes as standard padded Base64 and builds the content-security-policy hash source
 * "'sha256-<base64>'" from a SHA-256 digest.
 */
#include "sha256.hpp"

#include "kelvora/sha256.hpp"

namespace kelvora::config {

std::string base64(std::span<const std::uint8_t> data) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four output characters per three input bytes, rounded up.
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  // Each full group packs 24 bits and emits four 6-bit alphabet indices, high bits first.
  for (; i + 3 <= data.size(); i += 3) {
    std::uint32_t v =
        (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two leftover bytes are zero-padded. One byte yields two characters plus "==", and two
  // bytes yield three plus "=".
  if (std::size_t rest = data.size() - i) {
    std::uint32_t v = std::uint32_t{data[i]} << 16;
    if (rest == 2) v |= std::uint32_t{data[i + 1]} << 8;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string csp_sha256_source(std::span<const std::uint8_t> data) {
  auto digest = kelvora::sha256(data);
  return "'sha256-" + base64(digest) + "'";
}

}  // namespace kelvora::config
