/*
 * Maps point format numbers 0 to 10, and the stored format byte, to flag sets and back, computes
 * the packed record length those flags imply, and renders a flag set as debug text. from_number
 * holds the only table of flags. number() inverts it by trying each number in turn, so the two
 * stay consistent through that one table.
 */
#include "las/format.hpp"

namespace las {
namespace {

const char* yes_no(bool b) {
  return b ? "true" : "false";
}

}  // namespace

Error invalid_point_format_error(unsigned n) {
  return las_error("invalid point format: point format " + std::to_string(n));
}

Result<Format> Format::from_number(uint8_t n) {
  if (n > 10) return unexpected(invalid_point_format_error(n));
  Format f;
  f.is_extended = n >= 6;
  // Formats 1 and 3 to 10 carry GPS time; colour, NIR and waveform each follow their own list of
  // numbers.
  f.has_gps_time = n == 1 || n >= 3;
  f.has_color = n == 2 || n == 3 || n == 5 || n == 7 || n == 8 || n == 10;
  f.has_nir = n == 8 || n == 10;
  f.has_waveform = n == 4 || n == 5 || n == 9 || n == 10;
  return f;
}

Result<Format> Format::from_byte(uint8_t byte) {
  // Either of the top two bits marks compression, and the low six bits carry the number, so a byte
  // of 0x83 decodes as compressed format 3.
  const bool compressed = (byte & 0x80) != 0 || (byte & 0x40) != 0;
  auto f = from_number(static_cast<uint8_t>(byte & 0x3f));
  if (!f) return unexpected(invalid_point_format_error(byte & 0x3f));
  f->is_compressed = compressed;
  return f;
}

// A linear search over the eleven numbers. extra_bytes and is_compressed take no part in the
// match.
Result<uint8_t> Format::number() const {
  for (uint8_t n = 0; n <= 10; ++n) {
    Format candidate = *from_number(n);
    if (candidate.has_gps_time == has_gps_time && candidate.has_color == has_color &&
        candidate.is_extended == is_extended && candidate.has_waveform == has_waveform &&
        candidate.has_nir == has_nir) {
      return n;
    }
  }
  // No number matches these flags; report them as the legacy format they resemble.
  return unexpected(las_error("invalid point format: " + debug_text(*this)));
}

Result<uint8_t> Format::to_byte() const {
  auto n = number();
  if (!n) return n;
  // Only bit 0x80 is written for compression, so a byte that was read with just 0x40 set comes
  // back as 0x80 | n.
  return static_cast<uint8_t>(*n | (is_compressed ? 0x80 : 0));
}

// Example: format 10 gives 20 + 2 + 8 + 6 + 2 + 29 = 67 bytes. Extra bytes are not included.
uint16_t Format::base_len() const {
  uint16_t len = 20;
  if (is_extended) len += 2;
  if (has_gps_time) len += 8;
  if (has_color) len += 6;
  if (has_nir) len += 2;
  if (has_waveform) len += 29;
  return len;
}

std::string debug_text(const Format& f) {
  return std::string("Format { has_gps_time: ") + yes_no(f.has_gps_time) +
         ", has_color: " + yes_no(f.has_color) + ", is_extended: " + yes_no(f.is_extended) +
         ", has_waveform: " + yes_no(f.has_waveform) + ", has_nir: " + yes_no(f.has_nir) +
         ", extra_bytes: " + std::to_string(f.extra_bytes) +
         ", is_compressed: " + yes_no(f.is_compressed) + " }";
}

}  // namespace las
