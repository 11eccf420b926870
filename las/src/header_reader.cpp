/*
 * Reads the header block, the VLRs, the bytes between the VLRs and the point data, and the EVLRs
 * from a source, then leaves the source at the first point record. The block is parsed by
 * RawHeader::parse and turned into a Builder. The Builder is filled with the records read here and
 * only then converted to a Header, so the version and EVLR checks see everything. Header offsets
 * are taken relative to the source position on entry, and each record read is bounded by the point
 * data start or the file size.
 */
#include "header_reader.hpp"

#include <algorithm>
#include <string>

#include "byte_io.hpp"
#include "kelvora/io_error.hpp"

namespace las {
namespace {

// A short read of the file's own structure is a LAS error naming what was cut.
Error truncated(const Error& e, const std::string& what) {
  // Only the end-of-file error of a short read is renamed; other I/O errors pass through
  // unchanged.
  if (e.message == kelvora::kUnexpectedEofText) return las_error(what + " is truncated");
  return e;
}

// Reads one VLR or EVLR at the current position and refuses any that would cross `end`: the point
// data start for VLRs, the file size for EVLRs. index only names the record in messages.
Result<Vlr> read_vlr(Source& s, uint64_t end, bool extended, size_t index) {
  const size_t head = extended ? kEvlrHeaderSize : kVlrHeaderSize;
  const std::string name = std::string(extended ? "evlr " : "vlr ") + std::to_string(index);
  auto pos = s.position();
  if (!pos) return unexpected(pos.error());
  const char* limit = extended ? " runs past the end of the file" : " runs past the point data";
  // Testing *pos > end first keeps end - *pos from wrapping before it is compared with the header
  // size.
  if (*pos > end || end - *pos < head) return unexpected(las_error(name + limit));
  // Sized for the larger EVLR header so one buffer serves both kinds.
  uint8_t h[kEvlrHeaderSize];
  if (auto r = s.read_exact(h, head); !r) return unexpected(truncated(r.error(), name));
  Vlr v;
  v.user_id = bytes::load_text(h + 2, 16);
  v.record_id = bytes::load<uint16_t>(h + 18);
  const uint64_t len = extended ? bytes::load<uint64_t>(h + 20) : bytes::load<uint16_t>(h + 20);
  v.description = bytes::load_text(h + (extended ? 28 : 22), 32);
  // Cannot wrap, because the check above ensured end - *pos >= head.
  if (len > end - *pos - head) {
    return unexpected(las_error(name + " with " + std::to_string(len) + " bytes of data" + limit));
  }
  v.data.resize(static_cast<size_t>(len));
  if (len > 0) {
    if (auto r = s.read_exact(v.data.data(), v.data.size()); !r) {
      return unexpected(truncated(r.error(), name));
    }
  }
  return v;
}

}  // namespace

Result<HeaderPart> read_header_part(Source& s) {
  HeaderPart part;
  auto start = s.position();
  if (!start) return unexpected(start.error());
  auto size = s.size();
  if (!size) return unexpected(size.error());
  part.start = *start;
  part.file_size = *size;

  // 227 bytes are read first, and the block grows to header_size only when that is larger.
  std::vector<uint8_t> block(227);
  if (auto r = s.read_exact(block.data(), block.size()); !r) {
    // A short file that is no LAS file at all is named by its signature.
    if (*size >= *start + 4) {
      uint8_t sig[4];
      if (s.seek(*start) && s.read_exact(sig, 4) && std::string(sig, sig + 4) != "LASF") {
        return unexpected(las_error("the file signature is not \"LASF\""));
      }
    }
    return unexpected(truncated(r.error(), "the header block"));
  }
  // header_size sits at byte 94. The block grows only when the first four bytes are LASF;
  // otherwise parse gets the 227 bytes as read.
  const uint16_t header_size = bytes::load<uint16_t>(block.data() + 94);
  if (header_size > block.size() && std::equal(block.begin(), block.begin() + 4, "LASF")) {
    const size_t have = block.size();
    block.resize(header_size);
    if (auto r = s.read_exact(block.data() + have, header_size - have); !r) {
      return unexpected(truncated(r.error(), "the header block"));
    }
  }
  auto raw = RawHeader::parse(block.data(), block.size());
  if (!raw) return unexpected(raw.error());
  const uint64_t end = *size;
  // point_data is absolute, because header offsets count from the source position on entry.
  const uint64_t point_data = *start + raw->offset_to_point_data;
  if (raw->offset_to_point_data < raw->header_size) {
    return unexpected(las_error("the offset to the point data " +
                                std::to_string(raw->offset_to_point_data) +
                                " lies inside the header block"));
  }
  if (point_data > end) {
    return unexpected(
        las_error("the offset to the point data " + std::to_string(raw->offset_to_point_data) +
                  " points past the end of the file (" + std::to_string(end) + " bytes)"));
  }
  const uint32_t vlr_count = raw->number_of_variable_length_records;
  const uint8_t minor = raw->version_minor;
  const uint64_t first_evlr = raw->start_of_first_evlr;
  const uint32_t evlr_count = raw->number_of_evlrs;

  auto builder = Builder::from_raw(std::move(*raw));
  if (!builder) return unexpected(builder.error());

  // VLRs lie between the header block and the point data.
  for (uint32_t i = 0; i < vlr_count; ++i) {
    auto v = read_vlr(s, point_data, false, i);
    if (!v) return unexpected(v.error());
    builder->vlrs.push_back(std::move(*v));
  }
  auto pos = s.position();
  if (!pos) return unexpected(pos.error());
  // Any gap between the last VLR and the point data is kept byte for byte as vlr_padding, which
  // into_raw counts back into the offset.
  if (*pos < point_data) {
    builder->vlr_padding.resize(static_cast<size_t>(point_data - *pos));
    if (auto r = s.read_exact(builder->vlr_padding.data(), builder->vlr_padding.size()); !r) {
      return unexpected(truncated(r.error(), "the bytes before the point data"));
    }
  }

  // EVLRs are read only for 1.4 files with both a count and a nonzero start. start_of_first_evlr
  // is relative to *start, and each EVLR is bounded by the file size.
  if (minor >= 4 && evlr_count > 0 && first_evlr > 0) {
    if (first_evlr > end - *start) {
      return unexpected(las_error("the first evlr at " + std::to_string(first_evlr) +
                                  " lies past the end of the file"));
    }
    if (auto r = s.seek(*start + first_evlr); !r) return unexpected(r.error());
    for (uint32_t i = 0; i < evlr_count; ++i) {
      auto v = read_vlr(s, end, true, i);
      if (!v) return unexpected(v.error());
      builder->evlrs.push_back(std::move(*v));
    }
  }

  // Converted only now that vlrs and evlrs are in place, so the version's EVLR check sees them.
  auto header = builder->into_header();
  if (!header) return unexpected(header.error());
  part.header = std::move(*header);
  part.point_data_start = point_data;
  // Returns the source to the first point record, past any EVLRs just read.
  if (auto r = s.seek(point_data); !r) return unexpected(r.error());
  return part;
}

}  // namespace las
