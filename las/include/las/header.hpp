#pragma once
// The LAS header model (versions 1.0 to 1.4), its raw on-disk form and a builder.
//
// Header  -> into_raw()          : "raw conversion"   (checks bounds, counts, VLR sizes)
// RawHeader -> Builder::from_raw : "builder creation"
// Builder -> into_header()       : "header build"     (checks format and version)

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kelvora/geometry.hpp"
#include "las/error.hpp"
#include "las/format.hpp"
#include "las/transform.hpp"
#include "las/vlr.hpp"

namespace las {

struct Point;

struct Version {
  uint8_t major = 1;
  uint8_t minor = 2;
  friend bool operator==(const Version&, const Version&) = default;
};

// Global encoding bits the system looks at.
inline constexpr uint16_t kGpsTimeTypeBit = 1u << 0;
inline constexpr uint16_t kSyntheticReturnNumbersBit = 1u << 3;
inline constexpr uint16_t kWktBit = 1u << 4;

// The header block exactly as stored (LAS 1.4 field set; older versions leave
// the fields they lack at zero).
struct RawHeader {
  std::array<uint8_t, 4> file_signature{'L', 'A', 'S', 'F'};
  uint16_t file_source_id = 0;
  uint16_t global_encoding = 0;
  std::array<uint8_t, 16> guid{};
  uint8_t version_major = 1;
  uint8_t version_minor = 2;
  std::array<uint8_t, 32> system_identifier{};
  std::array<uint8_t, 32> generating_software{};
  uint16_t file_creation_day_of_year = 0;
  uint16_t file_creation_year = 0;
  uint16_t header_size = 227;
  uint32_t offset_to_point_data = 227;
  uint32_t number_of_variable_length_records = 0;
  uint8_t point_data_record_format = 0;
  uint16_t point_data_record_length = 20;
  uint32_t number_of_point_records = 0;
  std::array<uint32_t, 5> number_of_points_by_return{};
  double x_scale_factor = 0.001, y_scale_factor = 0.001, z_scale_factor = 0.001;
  double x_offset = 0, y_offset = 0, z_offset = 0;
  double max_x = 0, min_x = 0, max_y = 0, min_y = 0, max_z = 0, min_z = 0;
  uint64_t start_of_waveform_data_packet_record = 0;            // 1.3+
  uint64_t start_of_first_evlr = 0;                             // 1.4
  uint32_t number_of_evlrs = 0;                                 // 1.4
  uint64_t large_number_of_point_records = 0;                   // 1.4
  std::array<uint64_t, 15> large_number_of_points_by_return{};  // 1.4
  std::vector<uint8_t> padding;  // bytes after the standard fields, up to header_size

  // Standard size of the header block for the version: 227 (1.0-1.2), 235 (1.3), 375 (1.4).
  static uint16_t standard_size(uint8_t minor);
  // Parse the header block; `bytes` starts at the signature and holds at least header_size bytes.
  static Result<RawHeader> parse(const uint8_t* bytes, size_t size);
  // The header block's bytes for its version (header_size bytes, padding included).
  std::vector<uint8_t> to_bytes() const;
};

struct Header {
  uint16_t file_source_id = 0;
  uint16_t global_encoding = 0;
  std::array<uint8_t, 16> guid{};
  Version version;
  std::string system_identifier;    // without NUL padding
  std::string generating_software;  // without NUL padding
  uint16_t file_creation_day_of_year = 0;
  uint16_t file_creation_year = 0;
  Format point_format;
  Transforms transforms;
  kelvora::Bounds bounds;
  uint64_t number_of_points = 0;  // derived for every version (64-bit count when present)
  std::array<uint64_t, 15> number_of_points_by_return{};
  std::vector<Vlr> vlrs;
  std::vector<Vlr> evlrs;
  std::vector<uint8_t> padding;      // bytes after the standard header fields, before the first VLR
  std::vector<uint8_t> vlr_padding;  // bytes between the last VLR and the point data
  uint64_t start_of_waveform_data_packet_record = 0;

  bool has_gps_time_type_bit() const { return global_encoding & kGpsTimeTypeBit; }

  // Counts a point (total and by its return number 1..15) and widens the bounds to it.
  void add_point(const Point& p);

  // Raw form for writing: bounds snapped outward to the coordinate grid (each
  // minimum down, each maximum up to offset + k * scale), counts for the version
  // (legacy fields 0 when a count does not fit 32 bits in 1.4), offsets and sizes
  // derived from the VLRs and padding, start_of_first_evlr left 0 (the writer sets it).
  // Fails when a bound cannot be expressed on its axis's grid, when a VLR's data
  // is 65,536 bytes or longer ("the vlr is too long: {len}"), on an invalid point
  // format, or when the version cannot hold the point count.
  Result<RawHeader> into_raw() const;
};

// A header under construction from a raw form.
struct Builder {
  RawHeader raw;  // the fields not overridden below
  Format point_format;
  Transforms transforms;
  std::vector<Vlr> vlrs;
  std::vector<Vlr> evlrs;
  std::vector<uint8_t> vlr_padding;

  // Reads format, transforms and the other fields of the raw form; fails on an
  // invalid point format byte or record length below the format's size.
  static Result<Builder> from_raw(RawHeader raw);
  // Checks the point format against the version and builds the header; bounds
  // are taken from the raw form unchanged.
  Result<Header> into_header() const;
};

// Bytes of a VLR (54-byte record header + data; fails when data >= 65,536 bytes)
// and of an EVLR (60-byte record header + data).
Result<std::vector<uint8_t>> vlr_to_bytes(const Vlr& vlr);
std::vector<uint8_t> evlr_to_bytes(const Vlr& evlr);

}  // namespace las
