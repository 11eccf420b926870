/*
 * Reads and writes the fixed LAS header block. Parsing checks the minimum length, the signature,
 * the version (1.0 to 1.4) and the declared header size, then reads each field at its fixed
 * offset. It reads only the fields the minor version has, and keeps the bytes between the
 * version's standard size and the declared size as padding. to_bytes writes a zeroed standard-size
 * block, fills it the same way and appends the padding. A parsed header with unchanged padding
 * therefore serializes to header_size bytes.
 */
#include <cstring>
#include <string>

#include "byte_io.hpp"
#include "las/header.hpp"

namespace las {
namespace {

using bytes::load;
using bytes::store;

// Field offsets of the header block (LAS 1.4 layout, shared by older versions).
constexpr size_t kSourceId = 4, kEncoding = 6, kGuid = 8, kVersion = 24, kSystem = 26,
                 kSoftware = 58, kDay = 90, kYear = 92, kHeaderSize = 94, kPointOffset = 96,
                 kVlrCount = 100, kFormat = 104, kRecordLen = 105, kLegacyCount = 107,
                 kLegacyByReturn = 111, kScale = 131, kOffset = 155, kBounds = 179, kWaveform = 227,
                 kFirstEvlr = 235, kEvlrCount = 243, kLargeCount = 247, kLargeByReturn = 255;

}  // namespace

// 227 bytes for 1.0 to 1.2; 1.3 adds the 8-byte waveform start (235); 1.4 adds the EVLR start, the
// EVLR count and the 64-bit counts: 235 + 8 + 4 + 8 + 15 × 8 = 375.
uint16_t RawHeader::standard_size(uint8_t minor) {
  if (minor <= 2) return 227;
  if (minor == 3) return 235;
  return 375;
}

Result<RawHeader> RawHeader::parse(const uint8_t* b, size_t size) {
  // 227 bytes covers every field read before header_size is checked against the file.
  if (size < 227) return unexpected(las_error("the header block is truncated"));
  RawHeader h;
  std::memcpy(h.file_signature.data(), b, 4);
  if (std::memcmp(b, "LASF", 4) != 0) {
    return unexpected(las_error("the file signature is not \"LASF\""));
  }
  h.file_source_id = load<uint16_t>(b + kSourceId);
  h.global_encoding = load<uint16_t>(b + kEncoding);
  std::memcpy(h.guid.data(), b + kGuid, 16);
  h.version_major = b[kVersion];
  h.version_minor = b[kVersion + 1];
  // Only major version 1 with minor 0 to 4 is accepted; the minor version then chooses the
  // standard size.
  if (h.version_major != 1 || h.version_minor > 4) {
    return unexpected(las_error("unsupported LAS version " + std::to_string(h.version_major) + "." +
                                std::to_string(h.version_minor)));
  }
  std::memcpy(h.system_identifier.data(), b + kSystem, 32);
  std::memcpy(h.generating_software.data(), b + kSoftware, 32);
  h.file_creation_day_of_year = load<uint16_t>(b + kDay);
  h.file_creation_year = load<uint16_t>(b + kYear);
  h.header_size = load<uint16_t>(b + kHeaderSize);
  const uint16_t standard = standard_size(h.version_minor);
  // A smaller header_size is refused. A larger one is allowed, and its surplus becomes padding.
  if (h.header_size < standard) {
    return unexpected(las_error("the header size " + std::to_string(h.header_size) +
                                " is too small for LAS 1." + std::to_string(h.version_minor) +
                                " (at least " + std::to_string(standard) + ")"));
  }
  // Checked again against the declared size, because padding is copied up to header_size. For
  // example, a 1.4 header declaring 400 bytes needs 400 bytes here.
  if (size < h.header_size) return unexpected(las_error("the header block is truncated"));
  h.offset_to_point_data = load<uint32_t>(b + kPointOffset);
  h.number_of_variable_length_records = load<uint32_t>(b + kVlrCount);
  h.point_data_record_format = b[kFormat];
  h.point_data_record_length = load<uint16_t>(b + kRecordLen);
  h.number_of_point_records = load<uint32_t>(b + kLegacyCount);
  for (size_t i = 0; i < 5; ++i) {
    h.number_of_points_by_return[i] = load<uint32_t>(b + kLegacyByReturn + 4 * i);
  }
  h.x_scale_factor = load<double>(b + kScale);
  h.y_scale_factor = load<double>(b + kScale + 8);
  h.z_scale_factor = load<double>(b + kScale + 16);
  h.x_offset = load<double>(b + kOffset);
  h.y_offset = load<double>(b + kOffset + 8);
  h.z_offset = load<double>(b + kOffset + 16);
  h.max_x = load<double>(b + kBounds);
  h.min_x = load<double>(b + kBounds + 8);
  h.max_y = load<double>(b + kBounds + 16);
  h.min_y = load<double>(b + kBounds + 24);
  h.max_z = load<double>(b + kBounds + 32);
  h.min_z = load<double>(b + kBounds + 40);
  // Fields the version lacks are not read and keep whatever values h was constructed with.
  if (h.version_minor >= 3) h.start_of_waveform_data_packet_record = load<uint64_t>(b + kWaveform);
  if (h.version_minor >= 4) {
    h.start_of_first_evlr = load<uint64_t>(b + kFirstEvlr);
    h.number_of_evlrs = load<uint32_t>(b + kEvlrCount);
    h.large_number_of_point_records = load<uint64_t>(b + kLargeCount);
    for (size_t i = 0; i < 15; ++i) {
      h.large_number_of_points_by_return[i] = load<uint64_t>(b + kLargeByReturn + 8 * i);
    }
  }
  // Example: a 1.2 header with header_size 229 keeps 2 bytes of padding, from offset 227 to 229.
  h.padding.assign(b + standard, b + h.header_size);
  return h;
}

std::vector<uint8_t> RawHeader::to_bytes() const {
  const uint16_t standard = standard_size(version_minor);
  // The zeroed block leaves any field the version lacks as 0 in the output.
  std::vector<uint8_t> out(standard, 0);
  uint8_t* b = out.data();
  std::memcpy(b, file_signature.data(), 4);
  store<uint16_t>(b + kSourceId, file_source_id);
  store<uint16_t>(b + kEncoding, global_encoding);
  std::memcpy(b + kGuid, guid.data(), 16);
  b[kVersion] = version_major;
  b[kVersion + 1] = version_minor;
  std::memcpy(b + kSystem, system_identifier.data(), 32);
  std::memcpy(b + kSoftware, generating_software.data(), 32);
  store<uint16_t>(b + kDay, file_creation_day_of_year);
  store<uint16_t>(b + kYear, file_creation_year);
  // header_size is written as held and is not recomputed from the padding length.
  store<uint16_t>(b + kHeaderSize, header_size);
  store<uint32_t>(b + kPointOffset, offset_to_point_data);
  store<uint32_t>(b + kVlrCount, number_of_variable_length_records);
  b[kFormat] = point_data_record_format;
  store<uint16_t>(b + kRecordLen, point_data_record_length);
  store<uint32_t>(b + kLegacyCount, number_of_point_records);
  for (size_t i = 0; i < 5; ++i) {
    store<uint32_t>(b + kLegacyByReturn + 4 * i, number_of_points_by_return[i]);
  }
  // The twelve doubles lie back to back from kScale (131 + 12 × 8 = 227, where kWaveform starts).
  // One memcpy of this array writes them in host byte order.
  const double fields[12] = {x_scale_factor, y_scale_factor, z_scale_factor, x_offset,
                             y_offset,       z_offset,       max_x,          min_x,
                             max_y,          min_y,          max_z,          min_z};
  std::memcpy(b + kScale, fields, sizeof fields);
  if (version_minor >= 3) store<uint64_t>(b + kWaveform, start_of_waveform_data_packet_record);
  if (version_minor >= 4) {
    store<uint64_t>(b + kFirstEvlr, start_of_first_evlr);
    store<uint32_t>(b + kEvlrCount, number_of_evlrs);
    store<uint64_t>(b + kLargeCount, large_number_of_point_records);
    for (size_t i = 0; i < 15; ++i) {
      store<uint64_t>(b + kLargeByReturn + 8 * i, large_number_of_points_by_return[i]);
    }
  }
  // Padding follows the standard block, making the output standard_size + padding.size() bytes.
  out.insert(out.end(), padding.begin(), padding.end());
  return out;
}

}  // namespace las
