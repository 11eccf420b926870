// The chunk table: u32 version (0), u32 chunk count, then per chunk its point
// count (variable-size chunks only) and its byte count, each predicted from
// the previous row and arithmetic coded.

#include "byte_io.hpp"
#include "las/laz.hpp"
#include "laz/arithmetic_decoder.hpp"
#include "laz/arithmetic_encoder.hpp"
#include "laz/integer_compressor.hpp"
#include "laz/source_read.hpp"

namespace las {
namespace {

// Rows above this are rejected before any decoding.
constexpr uint32_t kMaxChunkTableRows = 1u << 24;

}  // namespace

// Writes the 8-byte raw head and then one arithmetic stream holding all rows; with no entries the
// stream still holds the 4 bytes that done() flushes.
std::vector<uint8_t> encode_chunk_table(const std::vector<ChunkTableEntry>& entries,
                                        bool variable_chunks) {
  std::vector<uint8_t> out;
  bytes::append<uint32_t>(out, 0);
  bytes::append<uint32_t>(out, static_cast<uint32_t>(entries.size()));
  laz::ArithmeticEncoder enc;
  enc.init();
  // Context 0 codes point counts and context 1 codes byte counts, each predicted by the previous
  // row's value and starting from 0; e.g. byte counts 1000 then 1020 are coded against predictions
  // 0 and 1000.
  laz::IntegerCompressor ic(32, 2, false);
  uint32_t count_pred = 0;
  uint32_t bytes_pred = 0;
  for (const auto& e : entries) {
    if (variable_chunks) {
      const auto count = static_cast<uint32_t>(e.point_count);
      ic.compress(enc, static_cast<int32_t>(count_pred), static_cast<int32_t>(count), 0);
      count_pred = count;
    }
    const auto bytes = static_cast<uint32_t>(e.byte_count);
    ic.compress(enc, static_cast<int32_t>(bytes_pred), static_cast<int32_t>(bytes), 1);
    bytes_pred = bytes;
  }
  enc.done();
  out.insert(out.end(), enc.bytes().begin(), enc.bytes().end());
  return out;
}

// Reads from the source's current position; because SourceInput reads ahead in blocks, the source
// ends up past the table.
Result<std::vector<ChunkTableEntry>> read_chunk_table(Source& source, bool variable_chunks,
                                                      uint32_t chunk_size) {
  uint8_t head[8];
  if (auto r = laz::read_fully(source, head, sizeof head); !r) return unexpected(r.error());
  const auto version = bytes::load<uint32_t>(head);
  const auto count = bytes::load<uint32_t>(head + 4);
  if (version != 0) {
    return unexpected(laz_error("unsupported chunk table version: " + std::to_string(version)));
  }
  // A damaged count must not make us decode (and hold) billions of rows:
  // 2^24 chunks are far beyond any real file.
  if (count > kMaxChunkTableRows) {
    return unexpected(laz_error("corrupt chunk table: " + std::to_string(count) + " chunks"));
  }
  std::vector<ChunkTableEntry> entries;
  // An empty table returns right after the head, without reading the arithmetic stream.
  if (count == 0) return entries;
  laz::ArithmeticDecoder<laz::SourceInput> dec;
  dec.input().reset(source);
  // start() reads the stream's first four bytes.
  dec.start();
  // Must match the encoder's arguments and context numbers, or the rows decode to different
  // values.
  laz::IntegerCompressor ic(32, 2, true);
  int32_t count_pred = 0;
  int32_t bytes_pred = 0;
  for (uint32_t i = 0; i < count; ++i) {
    ChunkTableEntry e;
    if (variable_chunks) {
      count_pred = ic.decompress(dec, count_pred, 0);
      e.point_count = static_cast<uint32_t>(count_pred);
    } else {
      // Fixed-size tables store no point counts; every row gets chunk_size.
      e.point_count = chunk_size;
    }
    bytes_pred = ic.decompress(dec, bytes_pred, 1);
    e.byte_count = static_cast<uint32_t>(bytes_pred);
    // Checked on each row, so decoding stops at the first bad one; a truncated or failing source
    // reports its own error, and an impossible value reports a corrupt table.
    if (dec.failed()) {
      if (dec.input().failed()) return unexpected(dec.input().error());
      return unexpected(laz_error("corrupt chunk table"));
    }
    entries.push_back(e);
  }
  return entries;
}

}  // namespace las
