/*
 * Builds in-memory LAS records and headers that carry CRS data, so tests can feed them to the CRS
 * reader and to the header rebuild code. Every record builder goes through record, which always
 * leaves the description empty. Each 16-bit field is written low byte first.
 */
#pragma once
// Small builders of CRS records for the tests.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "las/header.hpp"
#include "las/vlr.hpp"

namespace pointcloud::crs::test {

inline std::vector<uint8_t> bytes_of(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Wraps a payload as a variable-length record. The user id defaults to LASF_Projection, and the
// description is always empty.
inline las::Vlr record(uint16_t id, std::vector<uint8_t> data,
                       std::string user = "LASF_Projection") {
  return las::Vlr{std::move(user), id, "", std::move(data)};
}

inline las::Vlr wkt_record(const std::string& text, std::string user = "LASF_Projection") {
  return record(2112, bytes_of(text), std::move(user));
}

struct KeyEntry {
  uint16_t id;
  uint16_t location;
  uint16_t count;
  uint16_t value;
};

// Appends the low byte first, so 0x0102 becomes the bytes 02 then 01.
inline void put_u16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xff));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// A key directory record: version 1.1.0, N entries.
inline las::Vlr key_directory(const std::vector<KeyEntry>& keys) {
  // The payload is four 16-bit header fields followed by four more per key, so one key gives 16
  // bytes.
  std::vector<uint8_t> data;
  put_u16(data, 1);
  put_u16(data, 1);
  put_u16(data, 0);
  put_u16(data, static_cast<uint16_t>(keys.size()));
  for (const KeyEntry& k : keys) {
    put_u16(data, k.id);
    put_u16(data, k.location);
    put_u16(data, k.count);
    put_u16(data, k.value);
  }
  return record(34735, std::move(data));
}

inline las::Vlr double_params(const std::vector<double>& values) {
  std::vector<uint8_t> data(values.size() * 8);
  // The guard keeps memcpy off the data pointer of an empty vector, which may be null.
  if (!values.empty()) std::memcpy(data.data(), values.data(), data.size());  // little-endian host
  return record(34736, std::move(data));
}

inline las::Vlr ascii_params(const std::string& text) {
  return record(34737, bytes_of(text));
}

inline las::Header header_with(std::vector<las::Vlr> vlrs, std::vector<las::Vlr> evlrs = {}) {
  las::Header h;
  h.vlrs = std::move(vlrs);
  h.evlrs = std::move(evlrs);
  return h;
}

}  // namespace pointcloud::crs::test
