#pragma once
// The LAZ record ("laszip encoded", 22204), chunk tables and chunk codecs.

#include <cstdint>
#include <memory>
#include <vector>

#include "las/error.hpp"
#include "las/format.hpp"
#include "las/io.hpp"
#include "las/vlr.hpp"

namespace las {

inline constexpr const char* kLazUserId = "laszip encoded";
inline constexpr uint16_t kLazRecordId = 22204;
inline constexpr const char* kLazDescription = "https://laszip.org";
inline constexpr uint32_t kVariableChunkSize = 0xFFFFFFFFu;

enum class LazItemType : uint16_t {
  Byte = 0,
  Point10 = 6,
  GpsTime11 = 7,
  Rgb12 = 8,
  Wavepacket13 = 9,
  Point14 = 10,
  Rgb14 = 11,
  RgbNir14 = 12,
  Wavepacket14 = 13,
  Byte14 = 14,
};

struct LazItem {
  uint16_t type = 0;
  uint16_t size = 0;
  uint16_t version = 0;
  friend bool operator==(const LazItem&, const LazItem&) = default;
};

struct LazVlr {
  uint16_t compressor = 3;  // 2 pointwise chunked, 3 layered chunked
  uint16_t coder = 0;
  uint8_t version_major = 2;
  uint8_t version_minor = 2;
  uint16_t version_revision = 0;
  uint32_t options = 0;
  uint32_t chunk_size = kVariableChunkSize;
  int64_t number_of_special_evlrs = -1;
  int64_t offset_to_special_evlrs = -1;
  std::vector<LazItem> items;

  static Result<LazVlr> from_bytes(const uint8_t* data, size_t size);  // Laz errors
  std::vector<uint8_t> to_bytes() const;                               // 34 + 6k bytes
  Vlr to_vlr() const;  // user id, record id and description of the LAZ record

  // The record COPC uses for format 6, 7 or 8: layered, variable chunks, items
  // Point14 (10/30/3), RGB14 (11/6/3) or RGBNIR14 (12/8/3), Byte14 (14/n/3).
  static Result<LazVlr> for_copc(const Format& format);
  // The record of a standard LAZ file: formats 0-5 pointwise items (version 2),
  // 6-10 layered items (version 3), fixed chunks of `chunk_size` points.
  static Result<LazVlr> for_standard(const Format& format, uint32_t chunk_size);

  bool variable_chunks() const { return chunk_size == kVariableChunkSize; }
};

struct ChunkTableEntry {
  uint64_t point_count = 0;
  uint64_t byte_count = 0;
  friend bool operator==(const ChunkTableEntry&, const ChunkTableEntry&) = default;
};

// The chunk table's bytes (version, count, then the compressed counts): point
// counts are encoded only for variable-size chunks.
std::vector<uint8_t> encode_chunk_table(const std::vector<ChunkTableEntry>& entries,
                                        bool variable_chunks);
// Reads a chunk table at the source's position; fixed-size tables get
// point_count = chunk_size (the caller trims the last chunk).
Result<std::vector<ChunkTableEntry>> read_chunk_table(Source& source, bool variable_chunks,
                                                      uint32_t chunk_size);

// Compresses whole chunks into memory: the first record raw, then the rest
// through the item codecs (layered items: u32 point count, layer sizes, layers).
class ChunkCompressor {
 public:
  static Result<std::unique_ptr<ChunkCompressor>> create(const std::vector<LazItem>& items);
  virtual ~ChunkCompressor() = default;
  // Appends one complete chunk of `count` packed records (record_len() bytes each) to `out`.
  virtual Result<void> compress_chunk(const uint8_t* records, size_t count,
                                      std::vector<uint8_t>& out) = 0;
  virtual size_t record_len() const = 0;
};

// Decompresses one record at a time from chunks read out of a source.
class ChunkDecompressor {
 public:
  static Result<std::unique_ptr<ChunkDecompressor>> create(const std::vector<LazItem>& items);
  virtual ~ChunkDecompressor() = default;
  // Starts a chunk at the source's current position with freshly reset codecs.
  // The source is read as records are decompressed (pointwise items) or up
  // front (layered items); it must outlive the chunk.
  virtual Result<void> start_chunk(Source& source) = 0;
  // The next record of the current chunk (record_len() bytes). Errors are Laz.
  virtual Result<void> decompress(uint8_t* record) = 0;
  virtual size_t record_len() const = 0;
};

}  // namespace las
