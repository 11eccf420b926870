/*
 * Decodes UTF-8 byte strings into code points so they can be validated, split on Unicode white
 * space and trimmed at both ends. char_at walks forward one character at a time, using
 * sequence_length and decode to return the code point and its byte length, and char_start_before
 * steps backward over continuation bytes. Splitting and trimming expect text that already passed
 * is_valid_utf8, and they return views into the caller's string.
 */
#include "utf8_text.hpp"

#include <cstddef>
#include <cstdint>

namespace kelvora::file_server {
namespace {

// Characters with Unicode's White_Space property.
bool is_whitespace(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Length of the sequence that starts with lead byte `b` of valid UTF-8.
std::size_t sequence_length(unsigned char b) {
  // Decides from the lead byte alone: 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4.
  if (b < 0x80) return 1;
  if (b < 0xE0) return 2;
  if (b < 0xF0) return 3;
  return 4;
}

std::uint32_t decode(std::string_view text, std::size_t at, std::size_t length) {
  auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(text[at + i]));
  };
  switch (length) {
    case 1:
      return b(0);
    case 2:
      // Example: C2 A0 gives (0x02 << 6) | 0x20 = 0xA0, the no-break space.
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      // Example: E3 80 80 gives 0x3 << 12 = 0x3000, the ideographic space.
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

struct Char {
  std::uint32_t code;
  std::size_t length;
};

Char char_at(std::string_view text, std::size_t at) {
  std::size_t length = sequence_length(static_cast<unsigned char>(text[at]));
  return {decode(text, at, length), length};
}

// Start of the character that ends at `end` (exclusive).
std::size_t char_start_before(std::string_view text, std::size_t end) {
  // Needs end > 0. It steps back over bytes of the form 10xxxxxx until it reaches a lead byte or
  // index 0.
  std::size_t at = end - 1;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  // Gives false past the end, so a sequence cut short at the end of the text fails.
  auto continuation = [&](std::size_t k) { return k < n && (byte(k) & 0xC0) == 0x80; };
  while (i < n) {
    unsigned char b = byte(i);
    if (b < 0x80) {
      ++i;
    } else if (b >= 0xC2 && b <= 0xDF) {
      if (!continuation(i + 1)) return false;
      i += 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      if (!continuation(i + 1) || !continuation(i + 2)) return false;
      unsigned char b1 = byte(i + 1);
      if (b == 0xE0 && b1 < 0xA0) return false;   // overlong
      if (b == 0xED && b1 >= 0xA0) return false;  // surrogate
      i += 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return false;
      unsigned char b1 = byte(i + 1);
      if (b == 0xF0 && b1 < 0x90) return false;   // overlong
      if (b == 0xF4 && b1 >= 0x90) return false;  // above U+10FFFF
      i += 4;
    } else {
      // Reached for continuation bytes 0x80..0xBF in lead position, for the overlong leads 0xC0
      // and 0xC1, and for 0xF5..0xFF.
      return false;
    }
  }
  return true;
}

std::vector<std::string_view> split_whitespace(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t i = 0;
  std::size_t piece_start = 0;
  bool in_piece = false;
  // Example: "a  b " gives ["a", "b"]; empty or all-white-space text gives no pieces.
  while (i < text.size()) {
    Char c = char_at(text, i);
    if (is_whitespace(c.code)) {
      // A white-space character closes the open piece, so a run of several gives no empty piece.
      if (in_piece) pieces.push_back(text.substr(piece_start, i - piece_start));
      in_piece = false;
    } else if (!in_piece) {
      piece_start = i;
      in_piece = true;
    }
    i += c.length;
  }
  // The last piece runs to the end of the text when no white space follows it.
  if (in_piece) pieces.push_back(text.substr(piece_start));
  return pieces;
}

std::string_view trim_whitespace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    Char c = char_at(text, begin);
    if (!is_whitespace(c.code)) break;
    begin += c.length;
  }
  std::size_t end = text.size();
  // Stops at begin, so all-white-space text gives an empty view and the two scans never cross.
  while (end > begin) {
    std::size_t start = char_start_before(text, end);
    if (!is_whitespace(char_at(text, start).code)) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

}  // namespace kelvora::file_server
