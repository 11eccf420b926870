/*
 * Decodes the raw GeoTIFF key directory record of a LAS header into typed keys and checks the few
 * keys that decide how the CRS is read. decode_keys walks fixed 8-byte entries after an 8-byte
 * header. Each entry's location selects its value: inline, from the ASCII record, or from the
 * doubles record. read_geotiff_keys then rejects unusable model types and records the CRS code and
 * vertical keys. Values are read little-endian, and an entry that runs past its record fails with
 * an end-of-data error.
 */
#include "convert/crs/geotiff_keys.hpp"

#include <cstring>
#include <utility>

#include "convert/crs/crs_records.hpp"
#include "convert/crs/latin1.hpp"

namespace pointcloud::crs {
namespace {

constexpr size_t kDirectoryHeaderSize = 8;
constexpr size_t kEntrySize = 8;

using kelvora::unexpected;

uint16_t u16_at(const std::vector<uint8_t>& data, size_t offset) {
  // Little-endian: the bytes 0x10 0x27 read as 10000. Callers check that both bytes are in range
  // first.
  return static_cast<uint16_t>(data[offset] | (data[offset + 1] << 8));
}

kelvora::Expected<GeoTiffData, CrsError> read_ascii(const las::Vlr* record, uint16_t count,
                                                    uint16_t offset) {
  if (record == nullptr) return unexpected(CrsError::of(CrsErrorKind::UnreadableGeotiffCrs));
  // A zero count gives an empty string without checking the offset, but the record must still
  // exist.
  if (count == 0) return GeoTiffData{GeoTiffData::String{}};
  // The sum is taken in size_t, so two 16-bit values cannot wrap.
  const size_t end = size_t{offset} + count;
  if (end > record->data.size()) return unexpected(CrsError::unexpected_eof());
  // Each Latin-1 byte becomes one character, so a non-ASCII byte takes two bytes of UTF-8.
  return GeoTiffData{latin1_to_utf8(std::span(record->data).subspan(offset, count))};
}

kelvora::Expected<GeoTiffData, CrsError> read_doubles(const las::Vlr* record, uint16_t count,
                                                      uint16_t index) {
  if (record == nullptr) return unexpected(CrsError::of(CrsErrorKind::UnreadableGeotiffCrs));
  GeoTiffData::Doubles values;
  values.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    // The index counts doubles, not bytes: index 2 starts at byte 16.
    const size_t at = (size_t{index} + i) * sizeof(double);
    if (at + sizeof(double) > record->data.size()) {
      return unexpected(CrsError::unexpected_eof());
    }
    uint64_t bits = 0;
    // The bytes are assembled little-endian into an integer and then copied bitwise, so the host's
    // byte order does not matter.
    for (size_t b = 0; b < sizeof(double); ++b) {
      bits |= static_cast<uint64_t>(record->data[at + b]) << (8 * b);
    }
    double v;
    std::memcpy(&v, &bits, sizeof v);
    values.push_back(v);
  }
  return GeoTiffData{std::move(values)};
}

kelvora::Expected<std::vector<GeoKey>, CrsError> decode_keys(const las::Vlr& directory,
                                                             const las::Vlr* doubles,
                                                             const las::Vlr* ascii) {
  const std::vector<uint8_t>& data = directory.data;
  if (data.size() < kDirectoryHeaderSize) return unexpected(CrsError::unexpected_eof());
  const uint16_t n = u16_at(data, 6);
  // A directory that announces no keys is unreadable rather than empty.
  if (n == 0) return unexpected(CrsError::of(CrsErrorKind::UnreadableGeotiffCrs));

  std::vector<GeoKey> keys;
  keys.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // Entry i starts at byte 8 + 8i, so the fourth entry starts at byte 32.
    const size_t at = kDirectoryHeaderSize + kEntrySize * i;
    if (data.size() < at + kEntrySize) return unexpected(CrsError::unexpected_eof());
    const uint16_t id = u16_at(data, at);
    const uint16_t location = u16_at(data, at + 2);
    const uint16_t count = u16_at(data, at + 4);
    const uint16_t value = u16_at(data, at + 6);

    // Starts as an empty value so the variable is valid before the switch assigns it.
    kelvora::Expected<GeoTiffData, CrsError> decoded = GeoTiffData{};
    switch (location) {
      case 0:
        decoded = GeoTiffData{value};
        break;
      case kGeoAsciiParamsRecordId:
        decoded = read_ascii(ascii, count, value);
        break;
      case kGeoDoubleParamsRecordId:
        decoded = read_doubles(doubles, count, value);
        break;
      default:
        // An unknown location fails the whole directory and names the key.
        return unexpected(CrsError::undefined_data_for_key(id));
    }
    // The first key that fails stops decoding, and its error is returned as it is.
    if (!decoded) return unexpected(std::move(decoded).error());
    keys.push_back(GeoKey{id, std::move(*decoded)});
  }
  return keys;
}

}  // namespace

kelvora::Expected<GeoKeyDirectory, CrsError> read_geotiff_keys(const las::Vlr& directory,
                                                               const las::Vlr* doubles,
                                                               const las::Vlr* ascii) {
  auto keys = decode_keys(directory, doubles, ascii);
  if (!keys) return unexpected(std::move(keys).error());

  GeoKeyDirectory result;
  for (GeoKey& key : *keys) {
    const auto* number = std::get_if<GeoTiffData::U16>(&key.data.value);
    switch (key.id) {
      case kModelTypeKey:
        // A model type stored as anything but a number cannot be interpreted.
        if (number == nullptr) return unexpected(CrsError::unimplemented(std::move(key.data)));
        if (*number == 0) return unexpected(CrsError::of(CrsErrorKind::UnreadableGeotiffCrs));
        if (*number == kUserDefined) {
          return unexpected(CrsError::of(CrsErrorKind::UserDefinedCrs));
        }
        // Only values from 1 to 3 pass. Zero and the user-defined marker were rejected above with
        // their own errors.
        if (*number > 3) return unexpected(CrsError::unimplemented(std::move(key.data)));
        break;
      case kGeographicTypeKey:
      case kProjectedTypeKey:
        if (number == nullptr) return unexpected(CrsError::undefined_data_for_key(key.id));
        // Both code keys share one slot, so whichever comes later in directory order wins.
        result.listed_code = *number;
        result.listed_key = key.id;
        break;
      case kVerticalTypeKey:
        if (number == nullptr) return unexpected(CrsError::undefined_data_for_key(key.id));
        result.vertical = *number;
        break;
      default:
        break;
    }
  }
  result.keys = std::move(*keys);
  return result;
}

}  // namespace pointcloud::crs
