#pragma once
// Point data record formats 0 to 10 and their flags.

#include <cstdint>
#include <string>

#include "las/error.hpp"

namespace las {

struct Format {
  bool has_gps_time = false;
  bool has_color = false;
  bool is_extended = false;
  bool has_waveform = false;
  bool has_nir = false;
  uint16_t extra_bytes = 0;
  bool is_compressed = false;

  // The flags of format number 0..10 (no extra bytes, not compressed).
  // Error text: "invalid point format: point format {n}".
  static Result<Format> from_number(uint8_t n);
  // From a format byte as stored in a file: bit 7 or bit 6 marks compression.
  static Result<Format> from_byte(uint8_t byte);

  // The format number these flags describe; the invalid-format error otherwise.
  Result<uint8_t> number() const;
  // The format byte to write: the number with bit 7 set when compressed.
  Result<uint8_t> to_byte() const;
  // Base record length of the flags (20, +2 extended, +8 GPS time, +6 colour,
  // +2 NIR, +29 waveform), without extra bytes.
  uint16_t base_len() const;
  // Record length: base length plus extra bytes.
  uint16_t len() const { return static_cast<uint16_t>(base_len() + extra_bytes); }

  friend bool operator==(const Format&, const Format&) = default;
};

// "Format { has_gps_time: true, ..., extra_bytes: 0, is_compressed: false }"
std::string debug_text(const Format& f);

// "invalid point format: point format {n}"
Error invalid_point_format_error(unsigned n);

}  // namespace las
