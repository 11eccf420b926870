// Fills in the vertical datum type that some WKT records leave out after the
// datum's name, which readers otherwise reject.

#include <string_view>

#include "copc/writer.hpp"

namespace copc {
namespace {

// Decodes the UTF-8 sequence at s[i]; gives its length, 0 when invalid.
size_t decode_utf8(std::string_view s, size_t i, char32_t& cp) {
  // Callers keep i below s.size(). Bytes below 0x80 are one-byte code points and need no further
  // checks.
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  // len is the sequence length implied by the lead byte, cp starts with the lead byte's payload
  // bits, and min is the smallest code point that needs that length.
  size_t len;
  char32_t min;
  // Lead bytes 0xc0 and 0xc1 are left out because they could only begin a two-byte form of a code
  // point below 0x80. Bytes from 0xf5 up fall through to the invalid branch.
  if (b0 >= 0xc2 && b0 <= 0xdf) {
    len = 2, cp = b0 & 0x1f, min = 0x80;
  } else if (b0 >= 0xe0 && b0 <= 0xef) {
    len = 3, cp = b0 & 0x0f, min = 0x800;
  } else if (b0 >= 0xf0 && b0 <= 0xf4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of s counts as invalid instead of being read past the end.
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    // Each continuation byte must have the form 10xxxxxx and adds six bits. For example, e2 82 ac
    // gives ((0x2 << 6 | 0x2) << 6) | 0x2c = 0x20ac.
    if ((b & 0xc0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3f);
  }
  // Overlong forms are rejected by this check: e0 80 80 decodes to 0, which is below min 0x800.
  // Values past 0x10ffff and UTF-16 surrogates are rejected too.
  if (cp < min || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return 0;
  return len;
}

// Walks s one whole sequence at a time. An empty string counts as valid.
bool valid_utf8(std::string_view s) {
  char32_t cp;
  for (size_t i = 0; i < s.size();) {
    const size_t len = decode_utf8(s, i, cp);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

// The Unicode White_Space property.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f ||
         c == 0x3000;
}

}  // namespace

std::vector<uint8_t> fix_vertical_datum_wkt(const std::vector<uint8_t>& bytes) {
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Input that is not UTF-8 comes back untouched. Passing this check also means the scan below
  // never gets a zero length from decode_utf8, because dropping trailing single-byte NULs keeps
  // text on a sequence boundary.
  if (!valid_utf8(all)) return bytes;
  std::string_view text = all;
  while (!text.empty() && text.back() == '\0') text.remove_suffix(1);

  constexpr std::string_view kVertDatum = "VERT_DATUM[";
  // Only the first VERT_DATUM[ is examined. Without one there is nothing to change.
  const size_t datum = text.find(kVertDatum);
  if (datum == std::string_view::npos) return bytes;
  // The first quote followed by a comma after the bracket is taken as the end of the datum's
  // quoted name.
  const size_t quote_comma = text.find("\",", datum + kVertDatum.size());
  if (quote_comma == std::string_view::npos) return bytes;
  const size_t insert_at = quote_comma + 2;

  size_t i = insert_at;
  char32_t cp = 0;
  while (i < text.size()) {
    const size_t len = decode_utf8(text, i, cp);
    if (!is_unicode_space(cp)) break;
    i += len;
  }
  // After white space is skipped, a digit means a type is already present. The i < text.size()
  // test matters because when only spaces follow, cp still holds the last space.
  if (i < text.size() && cp >= '0' && cp <= '9') return bytes;

  // Writes the text up to insert_at, then kType, then the rest. For example,
  // VERT_DATUM["h",AUTHORITY becomes VERT_DATUM["h",2005,AUTHORITY. The trailing NULs trimmed
  // above are not copied back.
  std::vector<uint8_t> out(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(insert_at));
  constexpr std::string_view kType = "2005,";
  out.insert(out.end(), kType.begin(), kType.end());
  out.insert(out.end(), text.begin() + static_cast<std::ptrdiff_t>(insert_at), text.end());
  return out;
}

}  // namespace copc
