/*
 * Converts between the in-memory Header and the raw header fields. into_raw checks the version and
 * size limits, computes the offset to the point data from the padding and VLRs, fills the legacy
 * or 1.4 count fields, and snaps the bounds outward onto each axis's coordinate grid.
 * Builder::from_raw derives the point format and transforms from a parsed raw header. into_header,
 * called once the VLRs and EVLRs are in the builder, checks the version against the format and
 * picks which count fields to use. vlr_to_bytes and evlr_to_bytes produce the on-disk record
 * header followed by the data.
 */
#include "las/header.hpp"

#include <cmath>
#include <cstring>
#include <limits>

#include "byte_io.hpp"
#include "kelvora/float_text.hpp"
#include "las/point.hpp"

namespace las {
namespace {

constexpr uint64_t kU32Max = std::numeric_limits<uint32_t>::max();

std::string minor_text(const Version& v) {
  return std::to_string(v.major) + "." + std::to_string(v.minor);
}

// The smallest format version of LAS 1.x that defines the point format.
uint8_t minimum_minor(uint8_t format_number) {
  // Formats 6-10 need 1.4, 4-5 need 1.3, 2-3 need 1.2, and 0-1 any 1.x; into_header rejects a file
  // whose minor version is below this.
  if (format_number >= 6) return 4;
  if (format_number >= 4) return 3;
  if (format_number >= 2) return 2;
  return 0;
}

// A bound moved outward onto the axis's raw grid (offset + k * scale).
Result<double> snap(double v, const Transform& t, bool is_max) {
  if (std::isnan(v)) return v;
  auto k = t.inverse(v);
  if (!k) return unexpected(k.error());
  int64_t raw = *k;
  if (is_max && t.direct(static_cast<int32_t>(raw)) < v) ++raw;
  if (!is_max && t.direct(static_cast<int32_t>(raw)) > v) --raw;
  if (raw > std::numeric_limits<int32_t>::max() || raw < std::numeric_limits<int32_t>::min()) {
    return unexpected(las_error("the bound " + kelvora::display_float(v) +
                                " cannot be expressed on its coordinate grid"));
  }
  return t.direct(static_cast<int32_t>(raw));
}

void fill_text(std::array<uint8_t, 32>& field, const std::string& s) {
  bytes::store_text(field.data(), field.size(), s);
}

}  // namespace

// Adds the point to the total and, for return numbers 1 to 15, to slot return_number - 1. A return
// number of 0 or above 15 adds only to the total.
void Header::add_point(const Point& p) {
  // Widens the bounds the header has; writers of fresh files start them at the first point.
  bounds.grow({p.x, p.y, p.z});
  ++number_of_points;
  if (p.return_number >= 1 && p.return_number <= 15) {
    ++number_of_points_by_return[p.return_number - 1];
  }
}

Result<RawHeader> Header::into_raw() const {
  RawHeader raw;
  if (version.major != 1 || version.minor > 4) {
    return unexpected(las_error("unsupported LAS version " + minor_text(version)));
  }
  auto format_byte = point_format.to_byte();
  if (!format_byte) return unexpected(format_byte.error());
  raw.file_source_id = file_source_id;
  raw.global_encoding = global_encoding;
  raw.guid = guid;
  raw.version_major = version.major;
  raw.version_minor = version.minor;
  fill_text(raw.system_identifier, system_identifier);
  fill_text(raw.generating_software, generating_software);
  raw.file_creation_day_of_year = file_creation_day_of_year;
  raw.file_creation_year = file_creation_year;

  // The header size is the version's standard size plus any padding kept after it, and it must fit
  // the u16 header size field.
  const size_t header_size = RawHeader::standard_size(version.minor) + padding.size();
  if (header_size > std::numeric_limits<uint16_t>::max()) {
    return unexpected(
        las_error("the header padding is too long: " + std::to_string(padding.size())));
  }
  raw.header_size = static_cast<uint16_t>(header_size);
  raw.padding = padding;
  // The point data follows the header block, each VLR's 54-byte header and data, and any bytes
  // kept after the last VLR. For example, a 227-byte header with one 100-byte VLR and no padding
  // gives 381.
  uint64_t offset = header_size;
  for (const Vlr& v : vlrs) {
    // A VLR's length field is 16 bits, so longer data is refused rather than written with a
    // wrapped length.
    if (v.data.size() > std::numeric_limits<uint16_t>::max()) {
      return unexpected(las_error("the vlr is too long: " + std::to_string(v.data.size())));
    }
    offset += kVlrHeaderSize + v.data.size();
  }
  offset += vlr_padding.size();
  if (offset > kU32Max) {
    return unexpected(
        las_error("the offset to the point data is too large: " + std::to_string(offset)));
  }
  raw.offset_to_point_data = static_cast<uint32_t>(offset);
  raw.number_of_variable_length_records = static_cast<uint32_t>(vlrs.size());
  raw.point_data_record_format = *format_byte;
  raw.point_data_record_length = point_format.len();

  // Before 1.4 only the 32-bit counts exist, with five by-return slots, so slots 6 to 15 are not
  // written.
  if (version.minor < 4) {
    if (number_of_points > kU32Max) {
      return unexpected(las_error("the point count " + std::to_string(number_of_points) +
                                  " is too large for LAS " + minor_text(version)));
    }
    // Returns 6 and 7 of the legacy formats have no count field before 1.4.
    if (!evlrs.empty()) {
      return unexpected(las_error("LAS " + minor_text(version) + " cannot hold evlrs"));
    }
    raw.number_of_point_records = static_cast<uint32_t>(number_of_points);
    for (size_t i = 0; i < 5; ++i) {
      raw.number_of_points_by_return[i] = static_cast<uint32_t>(number_of_points_by_return[i]);
    }
  } else {
    // 1.4 always writes the 64-bit total and the full by-return array.
    raw.large_number_of_point_records = number_of_points;
    raw.large_number_of_points_by_return = number_of_points_by_return;
    // Legacy fields stay 0 for extended formats and for counts beyond 32 bits.
    const bool legacy = !point_format.is_extended && number_of_points <= kU32Max;
    if (legacy) {
      raw.number_of_point_records = static_cast<uint32_t>(number_of_points);
      for (size_t i = 0; i < 5; ++i) {
        raw.number_of_points_by_return[i] = static_cast<uint32_t>(number_of_points_by_return[i]);
      }
    }
    raw.number_of_evlrs = static_cast<uint32_t>(evlrs.size());
  }
  // The waveform data start is written only from 1.3 on, and as 0 for older versions.
  raw.start_of_waveform_data_packet_record =
      version.minor >= 3 ? start_of_waveform_data_packet_record : 0;

  raw.x_scale_factor = transforms.x.scale;
  raw.y_scale_factor = transforms.y.scale;
  raw.z_scale_factor = transforms.z.scale;
  raw.x_offset = transforms.x.offset;
  raw.y_offset = transforms.y.offset;
  raw.z_offset = transforms.z.offset;
  // Each axis pairs its bounds and transform with pointers into raw's min and max fields, so one
  // loop snaps all three. The min moves down and the max up, so the written bounds enclose the
  // given ones.
  struct Axis {
    double lo, hi;
    const Transform& t;
    double *raw_lo, *raw_hi;
  } axes[3] = {{bounds.min.x, bounds.max.x, transforms.x, &raw.min_x, &raw.max_x},
               {bounds.min.y, bounds.max.y, transforms.y, &raw.min_y, &raw.max_y},
               {bounds.min.z, bounds.max.z, transforms.z, &raw.min_z, &raw.max_z}};
  for (auto& a : axes) {
    auto lo = snap(a.lo, a.t, false);
    if (!lo) return unexpected(lo.error());
    auto hi = snap(a.hi, a.t, true);
    if (!hi) return unexpected(hi.error());
    *a.raw_lo = *lo;
    *a.raw_hi = *hi;
  }
  return raw;
}

// The record length must cover the format's fields. Whatever exceeds base_len becomes extra bytes;
// for example, format 3 (base 34) with a length of 37 gives 3 extra bytes.
Result<Builder> Builder::from_raw(RawHeader raw) {
  auto format = Format::from_byte(raw.point_data_record_format);
  if (!format) return unexpected(format.error());
  const uint16_t base = format->base_len();
  if (raw.point_data_record_length < base) {
    return unexpected(las_error("the point record length " +
                                std::to_string(raw.point_data_record_length) +
                                " is below the size " + std::to_string(base) + " of point format " +
                                std::to_string(raw.point_data_record_format & 0x3f)));
  }
  Builder b;
  format->extra_bytes = static_cast<uint16_t>(raw.point_data_record_length - base);
  b.point_format = *format;
  b.transforms.x = {raw.x_scale_factor, raw.x_offset};
  b.transforms.y = {raw.y_scale_factor, raw.y_offset};
  b.transforms.z = {raw.z_scale_factor, raw.z_offset};
  // raw is kept so that into_header can read its remaining fields after the records are added.
  b.raw = std::move(raw);
  return b;
}

// Expects vlrs, evlrs and vlr_padding to be filled already, since the EVLR check depends on them.
Result<Header> Builder::into_header() const {
  auto number = point_format.number();
  if (!number) return unexpected(number.error());
  Header h;
  h.version = {raw.version_major, raw.version_minor};
  if (h.version.major != 1 || h.version.minor > 4) {
    return unexpected(las_error("unsupported LAS version " + minor_text(h.version)));
  }
  if (h.version.minor < minimum_minor(*number)) {
    return unexpected(las_error("point format " + std::to_string(*number) +
                                " is not supported by LAS " + minor_text(h.version)));
  }
  if (h.version.minor < 4 && !evlrs.empty()) {
    return unexpected(las_error("LAS " + minor_text(h.version) + " cannot hold evlrs"));
  }
  h.file_source_id = raw.file_source_id;
  h.global_encoding = raw.global_encoding;
  h.guid = raw.guid;
  h.system_identifier = bytes::load_text(raw.system_identifier.data(), 32);
  h.generating_software = bytes::load_text(raw.generating_software.data(), 32);
  h.file_creation_day_of_year = raw.file_creation_day_of_year;
  h.file_creation_year = raw.file_creation_year;
  h.point_format = point_format;
  h.transforms = transforms;
  h.bounds.min = {raw.min_x, raw.min_y, raw.min_z};
  h.bounds.max = {raw.max_x, raw.max_y, raw.max_z};
  // In 1.4 the 64-bit counts are used unless the total is zero, in which case the legacy 32-bit
  // fields are read. Older versions always use the legacy fields and only their five by-return
  // slots.
  if (h.version.minor >= 4 && raw.large_number_of_point_records != 0) {
    h.number_of_points = raw.large_number_of_point_records;
    h.number_of_points_by_return = raw.large_number_of_points_by_return;
  } else {
    h.number_of_points = raw.number_of_point_records;
    for (size_t i = 0; i < 5; ++i)
      h.number_of_points_by_return[i] = raw.number_of_points_by_return[i];
  }
  h.vlrs = vlrs;
  h.evlrs = evlrs;
  h.padding = raw.padding;
  h.vlr_padding = vlr_padding;
  h.start_of_waveform_data_packet_record = raw.start_of_waveform_data_packet_record;
  return h;
}

// Layout: two zero bytes, a 16-byte user id at 2, the record id at 18, a u16 data length at 20, a
// 32-byte description at 22, then the data from byte 54. Texts longer than their field are cut.
Result<std::vector<uint8_t>> vlr_to_bytes(const Vlr& vlr) {
  if (vlr.data.size() > std::numeric_limits<uint16_t>::max()) {
    return unexpected(las_error("the vlr is too long: " + std::to_string(vlr.data.size())));
  }
  std::vector<uint8_t> out(kVlrHeaderSize + vlr.data.size(), 0);
  bytes::store_text(out.data() + 2, 16, vlr.user_id);
  bytes::store<uint16_t>(out.data() + 18, vlr.record_id);
  bytes::store<uint16_t>(out.data() + 20, static_cast<uint16_t>(vlr.data.size()));
  bytes::store_text(out.data() + 22, 32, vlr.description);
  if (!vlr.data.empty()) std::memcpy(out.data() + kVlrHeaderSize, vlr.data.data(), vlr.data.size());
  return out;
}

// Same layout as a VLR, but with a u64 length at 20, the description at 28 and the data from byte
// 60. No length limit is checked here.
std::vector<uint8_t> evlr_to_bytes(const Vlr& evlr) {
  std::vector<uint8_t> out(kEvlrHeaderSize + evlr.data.size(), 0);
  bytes::store_text(out.data() + 2, 16, evlr.user_id);
  bytes::store<uint16_t>(out.data() + 18, evlr.record_id);
  bytes::store<uint64_t>(out.data() + 20, evlr.data.size());
  bytes::store_text(out.data() + 28, 32, evlr.description);
  if (!evlr.data.empty()) {
    std::memcpy(out.data() + kEvlrHeaderSize, evlr.data.data(), evlr.data.size());
  }
  return out;
}

}  // namespace las
