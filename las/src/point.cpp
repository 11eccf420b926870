/*
 * Converts one point record between its raw bytes and a Point, given the record's Format and the
 * coordinate Transforms. Both directions share the same base bytes 0 to 13, then split on
 * is_extended for the flag and angle bytes. Both then place the optional GPS time, colour, NIR,
 * waveform and extra bytes at offsets from layout_of. Decoding resets any optional field the
 * format lacks. Encoding checks each packed field against its bit width and zeroes the record
 * first, so absent values come out as zero bytes.
 */
#include "las/point.hpp"

#include <cmath>
#include <cstring>

#include "byte_io.hpp"

namespace las {
namespace {

using bytes::load;
using bytes::store;

// Legacy formats have no overlap bit, so class 12 marks overlap on decode. On extended encode,
// class 12 with is_overlap set becomes the overlap flag with class 0.
constexpr uint8_t kLegacyOverlapClass = 12;
// Extended scan angles are stored as int16 steps of this size, so a raw 15000 decodes to 90.0.
constexpr float kExtendedAngleStep = 0.006f;

// Offsets of the optional fields after the base of each family.
struct Layout {
  // Byte offsets into the record. A field whose flag is off gets the same offset as the next one,
  // so extra is always the end of the last field present.
  size_t gps, color, nir, waveform, extra;
};

// Example: extended format with GPS, colour and NIR gives gps 22, color 30, nir 36, waveform 38
// and extra 38. That matches the 38-byte length the tests expect for format 8.
Layout layout_of(const Format& f) {
  Layout l{};
  size_t at = f.is_extended ? 22 : 20;
  l.gps = at;
  if (f.has_gps_time) at += 8;
  l.color = at;
  if (f.has_color) at += 6;
  l.nir = at;
  if (f.has_nir) at += 2;
  l.waveform = at;
  if (f.has_waveform) at += 29;
  l.extra = at;
  return l;
}

// Rounds v with halves away from zero and clamps it to [lo, hi]. NaN gives 0 and infinities clamp
// to the nearer bound. The first path handles values round_to_int32 accepts; the second handles
// the rest, e.g. for int8 a value of 200.6 rounds to 201 and clamps to 127.
template <class T>
T clamp_round(double v, double lo, double hi) {
  if (int32_t r; round_to_int32(v, r)) {
    return static_cast<T>(r < lo ? lo : r > hi ? hi : r);
  }
  if (std::isnan(v)) return 0;
  v = std::round(v);
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return static_cast<T>(v);
}

// Names the format by its number, falling back to debug_text when number() gives none.
Error field_error(const char* field, unsigned value, const Format& f) {
  auto n = f.number();
  return las_error(std::string("the ") + field + " " + std::to_string(value) +
                   " does not fit point format " + (n ? std::to_string(*n) : debug_text(f)));
}

}  // namespace

// Raw integer coordinates at offsets 0, 4 and 8, with no transform applied.
RawXyz read_raw_xyz(const uint8_t* record) {
  return {load<int32_t>(record), load<int32_t>(record + 4), load<int32_t>(record + 8)};
}

// `r` must hold at least f.len() bytes. Every Point field is overwritten, so a Point can be reused
// across records.
void decode_point(const uint8_t* r, const Format& f, const Transforms& t, Point& p) {
  p.x = t.x.direct(load<int32_t>(r));
  p.y = t.y.direct(load<int32_t>(r + 4));
  p.z = t.z.direct(load<int32_t>(r + 8));
  p.intensity = load<uint16_t>(r + 12);
  if (f.is_extended) {
    // Extended family: 4-bit return fields, the flags and a 2-bit scanner channel in byte 15, and
    // a full classification byte at 16.
    p.return_number = r[14] & 0x0f;
    p.number_of_returns = r[14] >> 4;
    p.is_synthetic = r[15] & 0x01;
    p.is_key_point = r[15] & 0x02;
    p.is_withheld = r[15] & 0x04;
    p.is_overlap = r[15] & 0x08;
    p.scanner_channel = (r[15] >> 4) & 0x03;
    p.scan_direction = r[15] & 0x40;
    p.is_edge_of_flight_line = r[15] & 0x80;
    p.classification = r[16];
    p.user_data = r[17];
    p.scan_angle = static_cast<float>(load<int16_t>(r + 18)) * kExtendedAngleStep;
    p.point_source_id = load<uint16_t>(r + 20);
  } else {
    // Legacy family: 3-bit return fields, a 5-bit classification, a scanner channel of 0 and a
    // signed-byte scan angle in whole units.
    p.return_number = r[14] & 0x07;
    p.number_of_returns = (r[14] >> 3) & 0x07;
    p.scan_direction = r[14] & 0x40;
    p.is_edge_of_flight_line = r[14] & 0x80;
    p.classification = r[15] & 0x1f;
    p.is_synthetic = r[15] & 0x20;
    p.is_key_point = r[15] & 0x40;
    p.is_withheld = r[15] & 0x80;
    p.is_overlap = p.classification == kLegacyOverlapClass;
    p.scanner_channel = 0;
    p.scan_angle = static_cast<float>(static_cast<int8_t>(r[16]));
    p.user_data = r[17];
    p.point_source_id = load<uint16_t>(r + 18);
  }
  // Optionals the format lacks are reset, so a reused Point never keeps values from an earlier
  // record of another format.
  const Layout l = layout_of(f);
  if (f.has_gps_time) {
    p.gps_time = load<double>(r + l.gps);
  } else {
    p.gps_time.reset();
  }
  if (f.has_color) {
    p.color = Color{load<uint16_t>(r + l.color), load<uint16_t>(r + l.color + 2),
                    load<uint16_t>(r + l.color + 4)};
  } else {
    p.color.reset();
  }
  if (f.has_nir) {
    p.nir = load<uint16_t>(r + l.nir);
  } else {
    p.nir.reset();
  }
  if (f.has_waveform) {
    const uint8_t* w = r + l.waveform;
    p.waveform = Waveform{w[0],
                          load<uint64_t>(w + 1),
                          load<uint32_t>(w + 9),
                          load<float>(w + 13),
                          load<float>(w + 17),
                          load<float>(w + 21),
                          load<float>(w + 25)};
  } else {
    p.waveform.reset();
  }
  // Exactly f.extra_bytes bytes are copied as stored, starting where the last optional field ends.
  p.extra_bytes.assign(r + l.extra, r + l.extra + f.extra_bytes);
}

// `out` must hold f.len() bytes. On an error its contents are unspecified: they may be partly
// written.
Result<void> encode_point(const Point& p, const Format& f, const Transforms& t, uint8_t* out) {
  int32_t raw[3];
  // Coordinates well inside the i32 range need no result objects.
  if (!t.x.inverse_within(p.x, raw[0]) || !t.y.inverse_within(p.y, raw[1]) ||
      !t.z.inverse_within(p.z, raw[2])) {
    // Slow path: the first axis that cannot be inverted returns its error, so y and z are not
    // checked after a bad x.
    auto x = t.x.inverse(p.x);
    if (!x) return unexpected(x.error());
    auto y = t.y.inverse(p.y);
    if (!y) return unexpected(y.error());
    auto z = t.z.inverse(p.z);
    if (!z) return unexpected(z.error());
    raw[0] = *x;
    raw[1] = *y;
    raw[2] = *z;
  }
  // Zeroing first leaves absent optional fields, unused flag bits and unfilled extra bytes as 0.
  std::memset(out, 0, f.len());
  store<int32_t>(out, raw[0]);
  store<int32_t>(out + 4, raw[1]);
  store<int32_t>(out + 8, raw[2]);
  store<uint16_t>(out + 12, p.intensity);
  if (f.is_extended) {
    // Extended packing allows 4-bit return fields (0 to 15) and a 2-bit channel (0 to 3).
    // Classification is a full byte and needs no check.
    if (p.return_number > 15) return unexpected(field_error("return number", p.return_number, f));
    if (p.number_of_returns > 15) {
      return unexpected(field_error("number of returns", p.number_of_returns, f));
    }
    if (p.scanner_channel > 3) {
      return unexpected(field_error("scanner channel", p.scanner_channel, f));
    }
    out[14] = static_cast<uint8_t>(p.return_number | (p.number_of_returns << 4));
    // The legacy overlap class becomes the overlap flag over "never classified".
    const bool legacy_overlap = p.classification == kLegacyOverlapClass && p.is_overlap;
    out[15] =
        static_cast<uint8_t>(p.is_synthetic | (p.is_key_point << 1) | (p.is_withheld << 2) |
                             ((p.is_overlap || legacy_overlap) << 3) | (p.scanner_channel << 4) |
                             (p.scan_direction << 6) | (p.is_edge_of_flight_line << 7));
    // Example: class 12 with is_overlap writes class 0 and sets bit 3. Class 12 without is_overlap
    // stays 12.
    out[16] = legacy_overlap ? 0 : p.classification;
    out[17] = p.user_data;
    // Example: 90.0 / 0.006 = 15000. Angles beyond about ±196.6 clamp to the int16 ends.
    store<int16_t>(out + 18,
                   clamp_round<int16_t>(p.scan_angle / kExtendedAngleStep, -32768, 32767));
    store<uint16_t>(out + 20, p.point_source_id);
  } else {
    // Legacy packing allows 3-bit return fields and a 5-bit classification. scanner_channel is not
    // stored, and is_overlap survives only as class 12.
    if (p.return_number > 7) return unexpected(field_error("return number", p.return_number, f));
    if (p.number_of_returns > 7) {
      return unexpected(field_error("number of returns", p.number_of_returns, f));
    }
    if (p.classification > 31) {
      return unexpected(field_error("classification", p.classification, f));
    }
    out[14] = static_cast<uint8_t>(p.return_number | (p.number_of_returns << 3) |
                                   (p.scan_direction << 6) | (p.is_edge_of_flight_line << 7));
    out[15] = static_cast<uint8_t>(p.classification | (p.is_synthetic << 5) |
                                   (p.is_key_point << 6) | (p.is_withheld << 7));
    // Whole units in a signed byte: -3.5 rounds to -4 and 200 clamps to 127.
    out[16] = static_cast<uint8_t>(clamp_round<int8_t>(p.scan_angle, -128, 127));
    out[17] = p.user_data;
    store<uint16_t>(out + 18, p.point_source_id);
  }
  const Layout l = layout_of(f);
  // An optional field is written only when the format has it and the point holds a value;
  // otherwise its bytes stay zero from the memset.
  if (f.has_gps_time && p.gps_time) store<double>(out + l.gps, *p.gps_time);
  if (f.has_color && p.color) {
    store<uint16_t>(out + l.color, p.color->red);
    store<uint16_t>(out + l.color + 2, p.color->green);
    store<uint16_t>(out + l.color + 4, p.color->blue);
  }
  if (f.has_nir && p.nir) store<uint16_t>(out + l.nir, *p.nir);
  if (f.has_waveform && p.waveform) {
    uint8_t* w = out + l.waveform;
    const Waveform& wf = *p.waveform;
    w[0] = wf.wave_packet_descriptor_index;
    store<uint64_t>(w + 1, wf.byte_offset_to_waveform_data);
    store<uint32_t>(w + 9, wf.waveform_packet_size_in_bytes);
    store<float>(w + 13, wf.return_point_waveform_location);
    store<float>(w + 17, wf.x_t);
    store<float>(w + 21, wf.y_t);
    store<float>(w + 25, wf.z_t);
  }
  // A shorter extra_bytes vector leaves trailing zeros; a longer one is cut to the format's count.
  const size_t n = p.extra_bytes.size() < f.extra_bytes ? p.extra_bytes.size() : f.extra_bytes;
  if (n > 0) std::memcpy(out + l.extra, p.extra_bytes.data(), n);
  return {};
}

}  // namespace las
