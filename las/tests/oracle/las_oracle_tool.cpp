// Helper of the laz-perf cross-check: writes LAZ files with our writer and
// prints what our reader decodes, so that the Node side can compare.
//
//   las_oracle_tool hash FILE                     -> "POINTS RECORD_LEN SHA256" of the records
//   las_oracle_tool random OUT FORMAT N SEED      -> LAZ of N random points
//   las_oracle_tool compress IN OUT               -> IN (LAS or LAZ) rewritten as LAZ
//   las_oracle_tool variable IN OUT [end]         -> IN as LAZ with chunks of varying size; with
//                                                    "end" the chunk table offset is the file's
//                                                    last 8 bytes and the first 8 hold -1

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "las/laz.hpp"
#include "las/reader.hpp"
#include "las/writer.hpp"
#include "test_support.hpp"

namespace {

// Prints to stderr and returns 1, which every command hands back so that it becomes the exit
// status.
int fail(const std::string& what) {
  std::fprintf(stderr, "las_oracle_tool: %s\n", what.c_str());
  return 1;
}

las::Result<std::unique_ptr<las::Reader>> open(const std::string& path) {
  auto source = las::BufferedFileSource::open(path);
  if (!source) return las::unexpected(source.error());
  return las::Reader::open(std::move(*source));
}

// Unlike the tests, it stops at the first read error and names the index of the failing record. On
// success it prints the record count, the record length and the hex digest on one line.
int hash(const std::string& path) {
  auto r = open(path);
  if (!r) return fail(r.error().message);
  std::vector<uint8_t> rec((*r)->header().point_format.len());
  las_test::Sha256 sha;
  uint64_t n = 0;
  for (;;) {
    auto got = (*r)->read_record(rec.data());
    if (!got) return fail("record " + std::to_string(n) + ": " + got.error().message);
    if (!*got) break;
    sha.update(rec.data(), rec.size());
    ++n;
  }
  std::printf("%llu %zu %s\n", static_cast<unsigned long long>(n), rec.size(), sha.hex().c_str());
  return 0;
}

// Random points with the runs and slow drifts of real scans mixed in, so that
// every branch of the item codecs is taken.
int random_file(const std::string& out, int format, uint64_t n, uint32_t seed) {
  // Formats 6 and above get version 1.4, the others 1.2. An odd seed adds 3 extra bytes to every
  // record.
  las::Header h;
  h.version = {1, static_cast<uint8_t>(format >= 6 ? 4 : 2)};
  auto f = las::Format::from_number(static_cast<uint8_t>(format));
  if (!f) return fail(f.error().message);
  h.point_format = *f;
  h.point_format.extra_bytes = seed % 2 ? 3 : 0;
  h.point_format.is_compressed = true;
  h.transforms = {{0.01, 1000}, {0.01, 2000}, {0.001, 0}};
  auto w = las::Writer::create(out, h);
  if (!w) return fail(w.error().message);
  std::mt19937_64 rng(seed);
  las::Point p;
  double t = 1e5;
  int32_t x = 0, y = 0, z = 0;
  for (uint64_t i = 0; i < n; ++i) {
    // Mode 0 (one draw in eight) jumps anywhere. Mode 1 keeps the previous point's attributes,
    // giving runs of equal fields. Mode 2 draws intensity over its full 16-bit range instead of
    // below 300.
    const uint64_t mode = rng() % 8;
    if (mode == 0) {  // jump anywhere
      x = static_cast<int32_t>(rng());
      y = static_cast<int32_t>(rng());
      z = static_cast<int32_t>(rng());
    } else {
      x += static_cast<int32_t>(rng() % 200) - 100;
      y += static_cast<int32_t>(rng() % 30);
      z += static_cast<int32_t>(rng() % 50) - 25;
    }
    // The coordinates use the same scales and offsets as the header's transforms; e.g. x = 250
    // gives 1002.5.
    p.x = x * 0.01 + 1000;
    p.y = y * 0.01 + 2000;
    p.z = z * 0.001;
    if (mode != 1) {
      p.intensity = static_cast<uint16_t>(rng() % (mode == 2 ? 65536 : 300));
      p.number_of_returns = 1 + rng() % (f->is_extended ? 15 : 7);
      p.return_number = 1 + rng() % p.number_of_returns;
      p.classification = static_cast<uint8_t>(rng() % (f->is_extended ? 256 : 32));
      // Extended formats never keep class 12 and draw the overlap flag on its own; legacy formats
      // set the overlap flag exactly for class 12.
      if (f->is_extended && p.classification == 12) p.classification = 2;
      p.is_overlap = f->is_extended ? rng() % 2 : p.classification == 12;
      p.is_synthetic = rng() % 5 == 0;
      p.scan_direction = rng() % 2;
      p.is_edge_of_flight_line = rng() % 9 == 0;
      p.scanner_channel = f->is_extended ? rng() % 4 : 0;
      // Extended angles are 0 to 5999 steps of 0.006, about 0 to 36; legacy angles are whole
      // values from -30 to 29.
      p.scan_angle = f->is_extended
                         ? static_cast<float>(static_cast<int16_t>(rng() % 6000) * 0.006f)
                         : static_cast<float>(static_cast<int8_t>(rng() % 60 - 30));
      p.user_data = static_cast<uint8_t>(rng() % 4);
      p.point_source_id = static_cast<uint16_t>(rng() % 3);
    }
    // GPS time: regular steps, repeats, jumps and a second interleaved sequence.
    const uint64_t tm = rng() % 16;
    // Of the 16 draws, 10 step forward 1e-5, one jumps forward, one steps back, one resets to a
    // random time, and the last three repeat the previous time.
    if (tm < 10) {
      t += 1e-5;
    } else if (tm == 10) {
      t += 1e4 * static_cast<double>(rng() % 100);
    } else if (tm == 11) {
      t -= 3e-5 * static_cast<double>(rng() % 1000);
    } else if (tm == 12) {
      t = static_cast<double>(rng() % 1000000);
    }
    if (f->has_gps_time) p.gps_time = t;
    if (f->has_color) {
      if (rng() % 3 == 0) {
        p.color = las::Color{uint16_t(rng()), uint16_t(rng()), uint16_t(rng())};
      } else if (rng() % 2 == 0) {
        const auto g = static_cast<uint16_t>(rng() % 65536);
        p.color = las::Color{g, g, g};
      }
      if (!p.color) p.color = las::Color{};
    }
    if (f->has_nir) p.nir = static_cast<uint16_t>(rng());
    p.extra_bytes.resize(h.point_format.extra_bytes);
    // Two draws in three add one to the previous byte, wrapping 255 to 0; the rest take a random
    // byte.
    for (auto& b : p.extra_bytes) b = static_cast<uint8_t>(rng() % 3 ? b + 1 : rng());
    if (auto r = (*w)->write_point(p); !r) return fail(r.error().message);
  }
  // Errors that only surface on close are reported too.
  if (auto r = (*w)->close(); !r) return fail(r.error().message);
  return 0;
}

// Copies the input header with only the compression flag set, then rewrites the file point by
// point through the Writer.
int compress(const std::string& in, const std::string& out) {
  auto r = open(in);
  if (!r) return fail(r.error().message);
  las::Header h = (*r)->header();
  h.point_format.is_compressed = true;
  auto w = las::Writer::create(out, h);
  if (!w) return fail(w.error().message);
  las::Point p;
  for (;;) {
    auto got = (*r)->read_point(p);
    if (!got) return fail(got.error().message);
    if (!*got) break;
    if (auto wr = (*w)->write_point(p); !wr) return fail(wr.error().message);
  }
  if (auto c = (*w)->close(); !c) return fail(c.error().message);
  return 0;
}

// Pointwise chunks of 1, 2, 3, ... points (variable chunk size).
int variable(const std::string& in, const std::string& out, bool offset_at_end) {
  // Builds the LAZ file by hand from raw records instead of through the Writer, so that the chunk
  // sizes and the table's position can be chosen.
  auto r = open(in);
  if (!r) return fail(r.error().message);
  las::Header h = (*r)->header();
  std::vector<uint8_t> records;
  std::vector<uint8_t> rec(h.point_format.len());
  for (;;) {
    auto got = (*r)->read_record(rec.data());
    if (!got) return fail(got.error().message);
    if (!*got) break;
    records.insert(records.end(), rec.begin(), rec.end());
  }
  auto vlr = las::LazVlr::for_standard(h.point_format, las::kVariableChunkSize);
  if (!vlr) return fail(vlr.error().message);
  auto compressor = las::ChunkCompressor::create(vlr->items);
  if (!compressor) return fail(compressor.error().message);
  h.point_format.is_compressed = true;
  h.vlrs.push_back(vlr->to_vlr());
  // The EVLRs are dropped, so the file ends with the chunk table (and, with "end", the offset
  // after it).
  h.evlrs.clear();
  auto raw = h.into_raw();
  if (!raw) return fail(raw.error().message);
  std::vector<uint8_t> file = raw->to_bytes();
  for (const auto& v : h.vlrs) {
    auto b = las::vlr_to_bytes(v);
    if (!b) return fail(b.error().message);
    file.insert(file.end(), b->begin(), b->end());
  }
  file.insert(file.end(), h.vlr_padding.begin(), h.vlr_padding.end());
  // Records where the 8-byte table offset goes; it is written as -1 until the table's position is
  // known.
  const size_t offset_field = file.size();
  const int64_t minus_one = -1;
  file.insert(file.end(), reinterpret_cast<const uint8_t*>(&minus_one),
              reinterpret_cast<const uint8_t*>(&minus_one) + 8);
  std::vector<las::ChunkTableEntry> table;
  const size_t total = records.size() / rec.size();
  // Chunks hold 1, 2, 3, ... points with the last one clipped: 10 points give 1, 2, 3 and 4, while
  // 8 give 1, 2, 3 and then 2.
  for (size_t done = 0, size = 1; done < total; done += size, ++size) {
    const size_t count = std::min(size, total - done);
    std::vector<uint8_t> chunk;
    auto c = (*compressor)->compress_chunk(records.data() + done * rec.size(), count, chunk);
    if (!c) return fail(c.error().message);
    file.insert(file.end(), chunk.begin(), chunk.end());
    // Each row keeps the chunk's point count and compressed byte length. The table is written with
    // variable rows because chunk sizes differ.
    table.push_back({count, chunk.size()});
  }
  const int64_t table_offset = static_cast<int64_t>(file.size());
  const auto encoded = las::encode_chunk_table(table, true);
  file.insert(file.end(), encoded.begin(), encoded.end());
  // With "end" the -1 stays in the offset field and the real offset is appended as the file's last
  // 8 bytes; otherwise it overwrites the -1.
  if (offset_at_end) {
    file.insert(file.end(), reinterpret_cast<const uint8_t*>(&table_offset),
                reinterpret_cast<const uint8_t*>(&table_offset) + 8);
  } else {
    std::memcpy(file.data() + offset_field, &table_offset, 8);
  }
  std::FILE* f = std::fopen(out.c_str(), "wb");
  if (f == nullptr) return fail("cannot create " + out);
  const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  // The result of fclose counts as well, since buffered data may fail to reach the file only when
  // the file is closed.
  return std::fclose(f) == 0 && ok ? 0 : fail("cannot write " + out);
}

}  // namespace

// Each command is chosen by its name together with an exact argument count; anything else prints
// the usage and exits with 1.
int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 2 && a[0] == "hash") return hash(a[1]);
  if (a.size() == 5 && a[0] == "random") {
    return random_file(a[1], std::atoi(a[2].c_str()), std::strtoull(a[3].c_str(), nullptr, 10),
                       static_cast<uint32_t>(std::strtoul(a[4].c_str(), nullptr, 10)));
  }
  if (a.size() == 3 && a[0] == "compress") return compress(a[1], a[2]);
  if ((a.size() == 3 || a.size() == 4) && a[0] == "variable") {
    return variable(a[1], a[2], a.size() == 4 && a[3] == "end");
  }
  return fail("usage: hash FILE | random OUT FORMAT N SEED | compress IN OUT");
}
