#pragma once
// A point record as the system presents it, and its packed forms.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "las/error.hpp"
#include "las/format.hpp"
#include "las/transform.hpp"

namespace las {

struct Color {
  uint16_t red = 0, green = 0, blue = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

struct Waveform {
  uint8_t wave_packet_descriptor_index = 0;
  uint64_t byte_offset_to_waveform_data = 0;
  uint32_t waveform_packet_size_in_bytes = 0;
  float return_point_waveform_location = 0;
  float x_t = 0, y_t = 0, z_t = 0;
  friend bool operator==(const Waveform&, const Waveform&) = default;
};

struct Point {
  double x = 0, y = 0, z = 0;  // scale and offset applied
  uint16_t intensity = 0;
  uint8_t return_number = 0;  // 0..15 (0..7 in legacy formats)
  uint8_t number_of_returns = 0;
  bool scan_direction = false;  // scan direction flag bit as stored (true = positive)
  bool is_edge_of_flight_line = false;
  uint8_t classification = 0;  // class value; legacy formats: the low 5 bits
  bool is_synthetic = false;
  bool is_key_point = false;
  bool is_withheld = false;
  bool is_overlap = false;  // extended flag; for legacy formats set when class is 12
  uint8_t scanner_channel = 0;
  float scan_angle = 0;  // degrees (legacy rank as is; extended raw * 0.006)
  uint8_t user_data = 0;
  uint16_t point_source_id = 0;
  std::optional<double> gps_time;
  std::optional<Color> color;
  std::optional<uint16_t> nir;
  std::optional<Waveform> waveform;
  std::vector<uint8_t> extra_bytes;

  friend bool operator==(const Point&, const Point&) = default;
};

// Raw x, y, z of a packed record (its first 12 bytes, every format).
struct RawXyz {
  int32_t x = 0, y = 0, z = 0;
};
RawXyz read_raw_xyz(const uint8_t* record);

// Decodes a packed record of `format` (format.len() bytes) into `p`, reusing
// p's storage so that no allocation happens per point.
void decode_point(const uint8_t* record, const Format& format, const Transforms& transforms,
                  Point& p);

// Encodes `p` as a packed record of `format` into `out` (format.len() bytes).
// Legacy attributes are mapped to the extended form when the format is extended
// (class 12 -> overlap flag, scan angle rank -> 0.006 degree steps). Coordinates
// round to the nearest integer, halves away from zero; a value outside i32 is an
// error, never a wrapped number.
Result<void> encode_point(const Point& p, const Format& format, const Transforms& transforms,
                          uint8_t* out);

}  // namespace las
