#pragma once
// Builds small COPC files in memory, record by record, so that tests can shape
// every field a reader looks at (hostile values included).

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "copc/reader.hpp"
#include "copc/records.hpp"
#include "las/header.hpp"
#include "las/io.hpp"
#include "las/laz.hpp"
#include "las/point.hpp"

namespace copc::test {

inline las::Format format6() {
  las::Format f = *las::Format::from_number(6);
  f.is_compressed = true;
  return f;
}

inline las::Transforms centi_transforms() {
  return las::Transforms{{0.01, 0.0}, {0.01, 0.0}, {0.01, 0.0}};
}

// A point of format 6 at raw coordinates (x, y, z) with the centi transforms.
inline las::Point raw_point(int32_t x, int32_t y, int32_t z, uint16_t intensity = 0) {
  las::Point p;
  p.x = x * 0.01;
  p.y = y * 0.01;
  p.z = z * 0.01;
  p.intensity = intensity;
  p.return_number = 1;
  p.number_of_returns = 1;
  p.gps_time = 0.0;
  return p;
}

// One compressed LAZ chunk holding `points` (format 6, centi transforms).
inline std::vector<uint8_t> compress_chunk(const std::vector<las::Point>& points) {
  const las::Format format = format6();
  auto laz = las::LazVlr::for_copc(format);
  EXPECT_TRUE(laz.has_value());
  auto compressor = las::ChunkCompressor::create(laz->items);
  EXPECT_TRUE(compressor.has_value());
  std::vector<uint8_t> records(points.size() * format.len());
  for (size_t i = 0; i < points.size(); ++i) {
    auto r =
        las::encode_point(points[i], format, centi_transforms(), records.data() + i * format.len());
    EXPECT_TRUE(r.has_value());
  }
  std::vector<uint8_t> out;
  auto r = (*compressor)->compress_chunk(records.data(), points.size(), out);
  EXPECT_TRUE(r.has_value());
  return out;
}

inline las::Vlr info_vlr(const CopcInfo& info) {
  return copc_info_to_vlr(info);
}

inline las::Vlr laz_vlr() {
  return las::LazVlr::for_copc(format6())->to_vlr();
}

inline las::Vlr page_record(const std::vector<Entry>& entries) {
  return hierarchy_to_vlr(entries);
}

inline std::vector<uint8_t> page_bytes(const std::vector<Entry>& entries) {
  std::vector<uint8_t> out(entries.size() * kEntrySize);
  for (size_t i = 0; i < entries.size(); ++i) entries[i].write_to(out.data() + i * kEntrySize);
  return out;
}

// The file is laid out as: header block, VLRs, body (from the offset to the
// point data: the chunk-table offset field, chunks, anything a test appends),
// then EVLRs. Add every VLR before appending to the body: body offsets depend
// on them.
struct TestCopcFile {
  std::vector<las::Vlr> vlrs;
  std::vector<las::Vlr> evlrs;
  std::vector<uint8_t> body = std::vector<uint8_t>(8, 0xFF);  // chunk-table offset -1
  uint64_t evlr_gap = 0;       // extra bytes announced between body and EVLRs
  bool evlr_past_end = false;  // announce the EVLRs far beyond the end of the file
  uint64_t point_count = 0;

  uint64_t body_start() const {
    uint64_t pos = kHeaderSize;
    for (const auto& v : vlrs) pos += las::kVlrHeaderSize + v.data.size();
    return pos;
  }
  // Appends bytes to the body; returns their absolute file offset.
  uint64_t append(const std::vector<uint8_t>& bytes) {
    const uint64_t at = body_start() + body.size();
    body.insert(body.end(), bytes.begin(), bytes.end());
    return at;
  }
  // Appends a chunk of points; returns its entry under `key`.
  Entry add_chunk(const VoxelKey& key, const std::vector<las::Point>& points) {
    auto chunk = compress_chunk(points);
    point_count += points.size();
    return Entry{key, append(chunk), static_cast<int32_t>(chunk.size()),
                 static_cast<int32_t>(points.size())};
  }
  uint64_t evlr_start() const { return body_start() + body.size() + evlr_gap; }

  std::vector<uint8_t> bytes() const {
    las::RawHeader raw;
    raw.version_major = 1;
    raw.version_minor = 4;
    raw.header_size = kHeaderSize;
    raw.offset_to_point_data = static_cast<uint32_t>(body_start());
    raw.number_of_variable_length_records = static_cast<uint32_t>(vlrs.size());
    raw.point_data_record_format = 6 | 0x80;
    raw.point_data_record_length = 30;
    raw.x_scale_factor = raw.y_scale_factor = raw.z_scale_factor = 0.01;
    raw.max_x = raw.max_y = raw.max_z = 1000;
    raw.min_x = raw.min_y = raw.min_z = -1000;
    raw.large_number_of_point_records = point_count;
    raw.number_of_point_records = static_cast<uint32_t>(point_count);
    raw.number_of_evlrs = static_cast<uint32_t>(evlrs.size());
    raw.start_of_first_evlr = evlrs.empty() ? 0 : evlr_start();
    if (evlr_past_end) raw.start_of_first_evlr += 1u << 20;
    std::vector<uint8_t> out = raw.to_bytes();
    for (const auto& v : vlrs) {
      auto b = las::vlr_to_bytes(v);
      EXPECT_TRUE(b.has_value());
      out.insert(out.end(), b->begin(), b->end());
    }
    out.insert(out.end(), body.begin(), body.end());
    out.resize(out.size() + evlr_gap);
    for (const auto& v : evlrs) {
      auto b = las::evlr_to_bytes(v);
      out.insert(out.end(), b.begin(), b.end());
    }
    return out;
  }
};

inline std::unique_ptr<las::Source> memory(std::vector<uint8_t> bytes, uint64_t position = 0) {
  auto s = std::make_unique<las::MemorySource>(std::move(bytes));
  EXPECT_TRUE(s->seek(position).has_value());
  return s;
}

inline Result<CopcReader> open_bytes(std::vector<uint8_t> bytes, uint64_t position = 0) {
  return open_reader(memory(std::move(bytes), position));
}

// Every point of a query, or the error that ended it.
struct Drained {
  std::vector<las::Point> points;
  std::optional<CopcError> error;
};

inline Drained drain(PointIter& it) {
  Drained d;
  for (;;) {
    auto p = next_point(it);
    if (!p) {
      d.error = p.error();
      return d;
    }
    if (!p->has_value()) return d;
    d.points.push_back(**p);
  }
}

}  // namespace copc::test

namespace copc::test {

inline CopcInfo test_info() {
  CopcInfo info;
  info.halfsize = 10;  // root cube [-10, 10] on every axis
  info.spacing = 1;
  return info;
}

// Info, LAZ record, then the hierarchy as the one EVLR with `entries` as its root page.
inline void finish_copc(TestCopcFile& f, CopcInfo info, const std::vector<Entry>& entries) {
  info.root_hier_offset = f.evlr_start() + las::kEvlrHeaderSize;
  info.root_hier_size = entries.size() * kEntrySize;
  f.vlrs.at(0) = info_vlr(info);
  f.evlrs.insert(f.evlrs.begin(), page_record(entries));
}

// A file with the info and LAZ records in place, ready for chunks.
inline TestCopcFile copc_file() {
  TestCopcFile f;
  f.vlrs = {info_vlr(test_info()), laz_vlr()};
  return f;
}

inline std::string text(const CopcError& e) {
  return to_string(e);
}

}  // namespace copc::test
