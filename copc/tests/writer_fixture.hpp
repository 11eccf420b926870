/*
 * Tests build headers and points with these helpers and create the writer's output on a TempFile
 * through create_file. They feed points through ListStream and then parse the finished bytes with
 * read_written and points_by_node. read_written gets the header fields through the las library but
 * reads the COPC info, the hierarchy and the LAZ record from fixed offsets. It therefore holds
 * only for files laid out as the writer lays them out, with the COPC VLR first and the LAZ VLR
 * second.
 */
#pragma once
// Helpers for the writer tests: headers, points, temporary files and a small
// reader of the files the writer produces (header fields, hierarchy, chunks).

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "copc/writer.hpp"
#include "las/header.hpp"
#include "las/io.hpp"
#include "las/laz.hpp"
#include "las/point.hpp"

namespace copc_test {

// Always version 1.4 with a 0.001 scale and zero offsets. The format number must be one that
// from_number accepts, since its result is dereferenced.
inline las::Header make_header(uint8_t format_number, const copc::Bounds& bounds,
                               uint16_t extra_bytes = 0) {
  las::Header h;
  h.version = las::Version{1, 4};
  h.point_format = *las::Format::from_number(format_number);
  h.point_format.extra_bytes = extra_bytes;
  h.transforms = las::Transforms{{0.001, 0}, {0.001, 0}, {0.001, 0}};
  h.bounds = bounds;
  h.system_identifier = "kelvora test";
  h.generating_software = "kelvora test";
  return h;
}

// The box (0,0,0)-(100,100,100) unless given.
inline copc::Bounds cube100() {
  return copc::Bounds{{0, 0, 0}, {100, 100, 100}};
}

// Sets gps time, colour and NIR only when the format has them, and fills the format's extra bytes
// with 7, so the point matches the format it is written with.
inline las::Point make_point(const las::Format& f, double x, double y, double z, double gps = 0.0) {
  las::Point p;
  p.x = x;
  p.y = y;
  p.z = z;
  p.return_number = 1;
  p.number_of_returns = 1;
  if (f.has_gps_time) p.gps_time = gps;
  if (f.has_color) p.color = las::Color{1, 2, 3};
  if (f.has_nir) p.nir = 4;
  p.extra_bytes.assign(f.extra_bytes, 7);
  return p;
}

class TempFile {
 public:
  // mkstemp makes a unique name, and the file it creates is closed and removed. The test path is
  // that name plus the stem and a .copc.laz suffix, so nothing exists there until the writer
  // creates it.
  explicit TempFile(const std::string& stem) {
    char tmpl[] = "/tmp/kelvora-copc-XXXXXX";
    const int fd = mkstemp(tmpl);
    close(fd);
    path_ = std::string(tmpl) + "-" + stem + ".copc.laz";
    std::remove(tmpl);
  }
  // Removes the test file and ignores the result, so a file that was never created does no harm.
  ~TempFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }
  // Reads the whole file. A file that cannot be opened gives an empty vector, which the refusal
  // tests rely on.
  std::vector<uint8_t> bytes() const {
    std::ifstream in(path_, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string path_;
};

// Dereferences the result of create, so opening the path must succeed.
inline std::unique_ptr<las::OutputFile> create_file(const TempFile& f) {
  return std::move(*las::OutputFile::create(f.path()));
}

// Copies sizeof(T) bytes from the offset in host byte order; offset + sizeof(T) must lie within b.
template <class T>
T read_at(const std::vector<uint8_t>& b, size_t offset) {
  T v;
  std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

// Points handed to write_points from a list.
class ListStream final : public copc::PointStream {
 public:
  explicit ListStream(std::vector<las::Point> points) : points_(std::move(points)) {}
  // Copies the next point and advances; returns false once all points have been handed out.
  bool next(las::Point& p) override {
    if (next_ >= points_.size()) return false;
    p = points_[next_++];
    return true;
  }
  // How many points next has handed out so far.
  size_t taken() const { return next_; }

 private:
  std::vector<las::Point> points_;
  size_t next_ = 0;
};

// What a finished file holds, read back without the COPC reader.
struct WrittenFile {
  las::Header header;
  uint32_t offset_to_point_data = 0;
  uint32_t number_of_vlrs = 0;
  uint64_t start_of_first_evlr = 0;
  uint32_t number_of_evlrs = 0;
  copc::CopcInfo info;
  std::vector<copc::Entry> entries;
  std::vector<las::ChunkTableEntry> chunk_table;
  // Packed records of each entry's chunk, in entry order.
  std::vector<std::vector<uint8_t>> chunk_records;
};

// Parses the header with las::RawHeader and returns the struct at its defaults if that fails. The
// COPC info is read field by field from 429 on, 8 bytes apart. A root_hier_offset of 0 means no
// hierarchy was written, and parsing stops there.
inline WrittenFile read_written(const std::vector<uint8_t>& bytes) {
  WrittenFile out;
  auto raw = las::RawHeader::parse(bytes.data(), bytes.size());
  if (!raw) return out;
  out.offset_to_point_data = raw->offset_to_point_data;
  out.number_of_vlrs = raw->number_of_variable_length_records;
  out.start_of_first_evlr = raw->start_of_first_evlr;
  out.number_of_evlrs = raw->number_of_evlrs;
  out.info.center_x = read_at<double>(bytes, 429);
  out.info.center_y = read_at<double>(bytes, 437);
  out.info.center_z = read_at<double>(bytes, 445);
  out.info.halfsize = read_at<double>(bytes, 453);
  out.info.spacing = read_at<double>(bytes, 461);
  out.info.root_hier_offset = read_at<uint64_t>(bytes, 469);
  out.info.root_hier_size = read_at<uint64_t>(bytes, 477);
  out.info.gpstime_minimum = read_at<double>(bytes, 485);
  out.info.gpstime_maximum = read_at<double>(bytes, 493);
  auto builder = las::Builder::from_raw(*raw);
  if (builder) {
    auto h = builder->into_header();
    if (h) out.header = *h;
  }
  if (out.info.root_hier_offset == 0) return out;
  // Reads 32-byte entries until the next one would pass the end of the hierarchy data.
  for (uint64_t off = out.info.root_hier_offset;
       off + 32 <= out.info.root_hier_offset + out.info.root_hier_size; off += 32) {
    out.entries.push_back(copc::Entry::read_from(bytes.data() + off));
  }
  // Chunk table right after the last chunk.
  const auto table_at = read_at<int64_t>(bytes, out.offset_to_point_data);
  las::MemorySource table_source(bytes);
  // The chunk table is read only if the seek succeeds; otherwise chunk_table stays empty.
  if (table_source.seek(static_cast<uint64_t>(table_at))) {
    if (auto t = las::read_chunk_table(table_source, true, las::kVariableChunkSize)) {
      out.chunk_table = *t;
    }
  }
  // The LAZ record is the second VLR: at 589, data at 643.
  const auto laz_len = read_at<uint16_t>(bytes, 589 + 20);
  auto laz = las::LazVlr::from_bytes(bytes.data() + 643, laz_len);
  if (!laz) return out;
  // One decompressor, built from the LAZ items, is restarted for each chunk.
  auto decompressor = las::ChunkDecompressor::create(laz->items);
  if (!decompressor) return out;
  for (const copc::Entry& e : out.entries) {
    // Each chunk is cut out by its entry's offset and byte size.
    std::vector<uint8_t> chunk(bytes.begin() + static_cast<std::ptrdiff_t>(e.offset),
                               bytes.begin() + static_cast<std::ptrdiff_t>(e.offset + e.byte_size));
    las::MemorySource source(std::move(chunk));
    std::vector<uint8_t> records;
    const size_t len = (*decompressor)->record_len();
    // If the chunk cannot be started, its records stay empty but still take its slot, keeping
    // chunk_records aligned with entries.
    if ((*decompressor)->start_chunk(source)) {
      records.resize(len * static_cast<size_t>(e.point_count));
      for (int32_t i = 0; i < e.point_count; ++i) {
        // On a decode failure the records keep only the points decoded before it.
        if (!(*decompressor)->decompress(records.data() + len * static_cast<size_t>(i))) {
          records.resize(len * static_cast<size_t>(i));
          break;
        }
      }
    }
    out.chunk_records.push_back(std::move(records));
  }
  return out;
}

// Decoded points per node key.
inline std::map<std::tuple<int, int, int, int>, std::vector<las::Point>> points_by_node(
    const WrittenFile& f) {
  // Groups the decoded points by (level, x, y, z); entries with the same key share one list.
  std::map<std::tuple<int, int, int, int>, std::vector<las::Point>> out;
  const size_t len = f.header.point_format.len();
  for (size_t i = 0; i < f.entries.size(); ++i) {
    const copc::VoxelKey& k = f.entries[i].key;
    auto& list = out[{k.level, k.x, k.y, k.z}];
    // Steps by the format's record length and ignores a partial record at the end.
    for (size_t off = 0; off + len <= f.chunk_records[i].size(); off += len) {
      las::Point p;
      las::decode_point(f.chunk_records[i].data() + off, f.header.point_format, f.header.transforms,
                        p);
      list.push_back(p);
    }
  }
  return out;
}

}  // namespace copc_test
