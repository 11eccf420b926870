/*
 * Parses a Range value of the form bytes=A-B, bytes=A- or bytes=-N against a file length into one
 * inclusive ByteRange, or nothing when it falls outside the file. Numbers go through a strict
 * decimal reader that gives nothing on overflow rather than wrapping.
 */
#include "byte_range.hpp"

#include <algorithm>
#include <limits>

#include "utf8_text.hpp"

namespace kelvora::file_server {
namespace {

constexpr std::string_view kBytesPrefix = "bytes=";

// Digits with at most one leading "+", fitting in 64 bits.
std::optional<std::uint64_t> parse_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    auto digit = static_cast<std::uint64_t>(c - '0');
    // value*10+digit would exceed the 64-bit maximum exactly when value > (max-digit)/10, so this
    // test runs before the multiplication.
    if (value > (kMax - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

bool asks_for_bytes(std::string_view range_value) {
  return range_value.starts_with(kBytesPrefix);
}

std::optional<ByteRange> resolve_byte_range(std::string_view range_value, std::uint64_t length) {
  std::string_view spec = trim_whitespace(range_value.substr(kBytesPrefix.size()));
  std::size_t dash = spec.find('-');
  // For "bytes=0-9,20-29" the dash is at 1, the first piece is "0" and the second "9,20-29" fails
  // to parse, so the range runs from 0 to the file's end.
  std::string_view first_piece = spec.substr(0, dash);
  std::optional<std::string_view> second_piece;
  if (dash != std::string_view::npos) second_piece = spec.substr(dash + 1);

  const std::uint64_t last = length == 0 ? 0 : length - 1;
  std::optional<std::uint64_t> second = second_piece ? parse_number(*second_piece) : std::nullopt;

  ByteRange range;
  if (first_piece.empty() && second) {
    // Suffix form: the last N bytes.
    if (*second == 0 || length == 0) return std::nullopt;
    // bytes=-500 on a 200-byte file clamps N to the length: first is 0 and last is 199, the whole
    // file.
    range.first = length - std::min(*second, length);
    range.last = last;
  } else {
    range.first = parse_number(first_piece).value_or(0);
    range.last = second ? std::min(*second, last) : last;
  }
  // bytes=100- on a 100-byte file gives first 100, which is not below the length, so nothing; with
  // length 0 every form ends here or above as nothing.
  if (range.first >= length || range.last < range.first) return std::nullopt;
  return range;
}

}  // namespace kelvora::file_server
