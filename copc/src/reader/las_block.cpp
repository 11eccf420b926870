/*
 * Reads the LAS header, the VLRs, the padding and the EVLRs of a file that begins at a given
 * stream offset. read_las_block reads the fixed 227-byte prefix and extends it to the header size
 * the file declares. It then reads the VLRs one after another and the padding up to the point
 * data. read_evlrs seeks on its own to the EVLR area. Every variable-size payload goes through
 * read_bounded, so a large size field costs memory only as bytes actually arrive.
 */
#include "reader/las_block.hpp"

#include <algorithm>
#include <cstring>
#include <string>

namespace copc::detail {
namespace {

constexpr size_t kSmallestHeader = 227;  // LAS 1.0 to 1.2
// Payloads are read in steps of at most 1 MiB; for n = 3 MiB plus 5 bytes, read_bounded makes four
// reads, the last one of 5 bytes.
constexpr uint64_t kReadStep = 1u << 20;

template <class T>
T get(const uint8_t* in) {
  T v;
  // memcpy reads the field with no alignment requirement; the bytes are taken in host byte order.
  std::memcpy(&v, in, sizeof v);
  return v;
}

// A fixed-width text field up to its first NUL.
std::string text_field(const uint8_t* p, size_t width) {
  // A field with no NUL keeps all of its width bytes.
  const auto* end = std::find(p, p + width, uint8_t{0});
  return std::string(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end));
}

las::Result<las::Vlr> read_vlr(las::Source& source) {
  uint8_t head[las::kVlrHeaderSize];
  if (auto r = source.read_exact(head, sizeof head); !r) return las::unexpected(r.error());
  las::Vlr vlr;
  // As read here, a VLR header holds the user id at 2, the record id at 18, a 16-bit payload
  // length at 20 and the description at 22.
  vlr.user_id = text_field(head + 2, 16);
  vlr.record_id = get<uint16_t>(head + 18);
  vlr.description = text_field(head + 22, 32);
  auto data = read_bounded(source, get<uint16_t>(head + 20));
  if (!data) return las::unexpected(data.error());
  vlr.data = std::move(*data);
  return vlr;
}

las::Result<las::Vlr> read_evlr(las::Source& source) {
  uint8_t head[las::kEvlrHeaderSize];
  if (auto r = source.read_exact(head, sizeof head); !r) return las::unexpected(r.error());
  las::Vlr vlr;
  vlr.user_id = text_field(head + 2, 16);
  vlr.record_id = get<uint16_t>(head + 18);
  // An EVLR header holds a 64-bit payload length at 20, which moves the description to 28.
  vlr.description = text_field(head + 28, 32);
  auto data = read_bounded(source, get<uint64_t>(head + 20));
  if (!data) return las::unexpected(data.error());
  vlr.data = std::move(*data);
  return vlr;
}

}  // namespace

las::Result<std::vector<uint8_t>> read_bounded(las::Source& source, uint64_t n) {
  std::vector<uint8_t> out;
  while (out.size() < n) {
    const size_t old = out.size();
    // The step always fits size_t because it is capped by kReadStep.
    const size_t step = static_cast<size_t>(std::min<uint64_t>(kReadStep, n - old));
    out.resize(old + step);
    if (auto r = source.read_exact(out.data() + old, step); !r) return las::unexpected(r.error());
  }
  return out;
}

las::Result<LasBlock> read_las_block(las::Source& source, uint64_t start) {
  std::vector<uint8_t> bytes(kSmallestHeader);
  if (auto r = source.read_exact(bytes.data(), bytes.size()); !r) {
    return las::unexpected(r.error());
  }
  const uint16_t header_size = get<uint16_t>(bytes.data() + 94);
  // A declared size below 227 is not trimmed; RawHeader::parse still receives all 227 bytes.
  if (header_size > bytes.size()) {
    const size_t old = bytes.size();
    bytes.resize(header_size);
    if (auto r = source.read_exact(bytes.data() + old, header_size - old); !r) {
      return las::unexpected(r.error());
    }
  }
  auto raw = las::RawHeader::parse(bytes.data(), bytes.size());
  if (!raw) return las::unexpected(raw.error());

  LasBlock block;
  block.raw = std::move(*raw);
  uint64_t pos = block.raw.header_size;
  // Seeks only when the stream is not already at the end of the declared header, for example when
  // the declared size is smaller than the 227 bytes already read.
  if (pos != bytes.size()) {
    if (auto r = source.seek(start + pos); !r) return las::unexpected(r.error());
  }
  for (uint32_t i = 0; i < block.raw.number_of_variable_length_records; ++i) {
    auto vlr = read_vlr(source);
    if (!vlr) return las::unexpected(vlr.error());
    // pos is the offset from start: the header size plus, for each VLR, kVlrHeaderSize and its
    // payload.
    pos += las::kVlrHeaderSize + vlr->data.size();
    block.vlrs.push_back(std::move(*vlr));
  }
  // Example with no VLRs and a header size of 375: pos is 375. An offset to point data of 375
  // gives empty padding, 380 gives 5 bytes and 370 fails.
  if (block.raw.offset_to_point_data < pos) {
    return las::unexpected(las::las_error(
        "offset to point data " + std::to_string(block.raw.offset_to_point_data) +
        " lies before the end of the variable length records at " + std::to_string(pos)));
  }
  auto padding = read_bounded(source, block.raw.offset_to_point_data - pos);
  if (!padding) return las::unexpected(padding.error());
  block.vlr_padding = std::move(*padding);
  return block;
}

std::vector<las::Vlr> read_evlrs(las::Source& source, uint64_t start, const las::RawHeader& raw) {
  std::vector<las::Vlr> evlrs;
  // Headers that do not announce EVLRs this way return an empty list without touching the stream.
  const bool announced = raw.version_major == 1 && raw.version_minor >= 4 &&
                         raw.number_of_evlrs > 0 && raw.start_of_first_evlr > 0;
  if (!announced || !source.seek(start + raw.start_of_first_evlr)) return evlrs;
  for (uint32_t i = 0; i < raw.number_of_evlrs; ++i) {
    auto evlr = read_evlr(source);
    // A read failure keeps the records already read and drops the rest; no error is reported.
    if (!evlr) break;
    evlrs.push_back(std::move(*evlr));
  }
  return evlrs;
}

}  // namespace copc::detail
