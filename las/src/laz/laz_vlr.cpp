/*
 * Reads and writes the LAZ description record, a fixed 34-byte header followed by one 6-byte entry
 * per item, and builds the item list for a point format. from_bytes and to_bytes use the same
 * field order, so a record read and written back keeps its layout. for_copc and for_standard pick
 * the items: layered version 3 items for LAS 1.4 formats, and in for_standard the older item
 * versions for formats up to 5.
 */
#include <string>

#include "byte_io.hpp"
#include "las/laz.hpp"

namespace las {
namespace {

// The fields loaded below take 2+2+1+1+2+4+4+8+8 bytes, then the u16 item count at offset 32.
constexpr size_t kFixedPart = 34;
// Three u16 per item: type, size and version.
constexpr size_t kItemSize = 6;

LazItem item(LazItemType type, uint16_t size, uint16_t version) {
  return {static_cast<uint16_t>(type), size, version};
}

}  // namespace

Result<LazVlr> LazVlr::from_bytes(const uint8_t* data, size_t size) {
  // Checked before any load, so the fixed fields are never read past the end.
  if (size < kFixedPart) {
    return unexpected(laz_error("LAZ record too short: " + std::to_string(size) + " bytes"));
  }
  LazVlr v;
  v.compressor = bytes::load<uint16_t>(data);
  v.coder = bytes::load<uint16_t>(data + 2);
  v.version_major = data[4];
  v.version_minor = data[5];
  v.version_revision = bytes::load<uint16_t>(data + 6);
  v.options = bytes::load<uint32_t>(data + 8);
  v.chunk_size = bytes::load<uint32_t>(data + 12);
  v.number_of_special_evlrs = bytes::load<int64_t>(data + 16);
  v.offset_to_special_evlrs = bytes::load<int64_t>(data + 24);
  const uint16_t count = bytes::load<uint16_t>(data + 32);
  // The count is a u16, so the product cannot overflow; bytes past the last entry are accepted and
  // ignored.
  if (size < kFixedPart + kItemSize * count) {
    return unexpected(laz_error("LAZ record too short for its " + std::to_string(count) +
                                " items: " + std::to_string(size) + " bytes"));
  }
  // Compressors 0 to 3 pass with no further check here, and only coder 0 is accepted.
  if (v.compressor > 3) {
    return unexpected(laz_error("unsupported LAZ compressor: " + std::to_string(v.compressor)));
  }
  if (v.coder != 0) {
    return unexpected(laz_error("unsupported LAZ coder: " + std::to_string(v.coder)));
  }
  v.items.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = data + kFixedPart + kItemSize * i;
    // Entries are taken as stored; this function does not check whether a codec supports them.
    v.items.push_back(
        {bytes::load<uint16_t>(p), bytes::load<uint16_t>(p + 2), bytes::load<uint16_t>(p + 4)});
  }
  return v;
}

std::vector<uint8_t> LazVlr::to_bytes() const {
  std::vector<uint8_t> out;
  out.reserve(kFixedPart + kItemSize * items.size());
  bytes::append(out, compressor);
  bytes::append(out, coder);
  bytes::append(out, version_major);
  bytes::append(out, version_minor);
  bytes::append(out, version_revision);
  bytes::append(out, options);
  bytes::append(out, chunk_size);
  bytes::append(out, number_of_special_evlrs);
  bytes::append(out, offset_to_special_evlrs);
  // The count goes between the fixed fields and the entries, where from_bytes reads it at offset
  // 32.
  bytes::append(out, static_cast<uint16_t>(items.size()));
  for (const auto& i : items) {
    bytes::append(out, i.type);
    bytes::append(out, i.size);
    bytes::append(out, i.version);
  }
  return out;
}

Vlr LazVlr::to_vlr() const {
  return Vlr{kLazUserId, kLazRecordId, kLazDescription, to_bytes()};
}

Result<LazVlr> LazVlr::for_copc(const Format& format) {
  auto n = format.number();
  if (!n) return unexpected(n.error());
  // Only formats 6, 7 and 8 are accepted; compressor and chunk_size keep their default values.
  if (*n < 6 || *n > 8) return unexpected(invalid_point_format_error(*n));
  LazVlr v;
  v.items.push_back(item(LazItemType::Point14, 30, 3));
  // Format 7 adds RGB and format 8 RGB with NIR; format 6 has Point14 alone.
  if (*n == 7) v.items.push_back(item(LazItemType::Rgb14, 6, 3));
  if (*n == 8) v.items.push_back(item(LazItemType::RgbNir14, 8, 3));
  if (format.extra_bytes > 0) v.items.push_back(item(LazItemType::Byte14, format.extra_bytes, 3));
  return v;
}

Result<LazVlr> LazVlr::for_standard(const Format& format, uint32_t chunk_size) {
  auto n = format.number();
  if (!n) return unexpected(n.error());
  LazVlr v;
  v.chunk_size = chunk_size;
  // Formats up to 5 use compressor 2 with version 2 items, except Wavepacket13, which is written
  // as version 1; later formats use compressor 3 with version 3 items.
  if (*n <= 5) {
    v.compressor = 2;
    v.items.push_back(item(LazItemType::Point10, 20, 2));
    if (format.has_gps_time) v.items.push_back(item(LazItemType::GpsTime11, 8, 2));
    if (format.has_color) v.items.push_back(item(LazItemType::Rgb12, 6, 2));
    if (format.has_waveform) v.items.push_back(item(LazItemType::Wavepacket13, 29, 1));
    if (format.extra_bytes > 0) v.items.push_back(item(LazItemType::Byte, format.extra_bytes, 2));
  } else {
    v.compressor = 3;
    v.items.push_back(item(LazItemType::Point14, 30, 3));
    if (format.has_color) {
      // Unlike for_copc, colour and NIR come from the format's flags, not its number.
      v.items.push_back(format.has_nir ? item(LazItemType::RgbNir14, 8, 3)
                                       : item(LazItemType::Rgb14, 6, 3));
    }
    if (format.has_waveform) v.items.push_back(item(LazItemType::Wavepacket14, 29, 3));
    if (format.extra_bytes > 0) v.items.push_back(item(LazItemType::Byte14, format.extra_bytes, 3));
  }
  return v;
}

}  // namespace las
