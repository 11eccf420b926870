#pragma once
// The COPC writer's LAZ chunk compressor: one chunk per octree node, written
// back to back behind the 8-byte chunk-table offset, with its chunk table.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "copc/error.hpp"
#include "copc/record_buffer.hpp"
#include "las/io.hpp"
#include "las/laz.hpp"

namespace copc {

namespace detail {
class ChunkWorkers;
}

// One chunk written: its point count, byte count and file position.
struct ChunkInfo {
  uint64_t point_count = 0;
  uint64_t byte_count = 0;
  uint64_t chunk_start = 0;
};

struct CopcCompressor {
  // The layered point-record compressor for the items of `laz_vlr`, with that record.
  std::unique_ptr<las::ChunkCompressor> record_compressor;
  las::LazVlr laz_vlr;
  std::vector<las::ChunkTableEntry> chunk_table;
  uint64_t table_offset_position = 0;  // the 8-byte chunk-table offset field
  uint64_t chunk_start = 0;            // where the next chunk begins
  uint64_t chunk_points = 0;           // points of the chunk being written
  uint64_t chunk_bytes = 0;            // length of the chunk last finished
  std::unique_ptr<las::OutputFile> file;
  // Threads that compress several buffers at once (started on first use).
  std::unique_ptr<detail::ChunkWorkers> workers;

  CopcCompressor();
  ~CopcCompressor();
  CopcCompressor(CopcCompressor&&) noexcept;
  CopcCompressor& operator=(CopcCompressor&&) noexcept;
};

// Builds the compressor for the record's items on `file` and writes the
// chunk-table offset placeholder (-1) at the file's current position. The file
// is closed when this fails.
Result<CopcCompressor> create_compressor(std::unique_ptr<las::OutputFile> file,
                                         const las::LazVlr& laz_vlr);

// Compresses the whole records of `buffer` (a shorter tail is ignored) as one
// chunk at the end of the point data and adds its chunk-table row. Not while a
// batch is running.
las::Result<ChunkInfo> compress_chunk(CopcCompressor& compressor, RecordBuffer buffer);

// Chunks written by a batch, in the order given, and the failure that stopped it.
struct WrittenChunks {
  std::vector<ChunkInfo> infos;
  std::optional<las::Error> error;
};

// Hands the buffers to the worker threads and returns at once: each becomes one
// chunk, several are compressed at a time into memory and the chunks are
// written one after another in the order given. One batch at a time: the file
// belongs to the batch until finish_chunks. A failure stays: every later chunk
// operation gives it again, since the file has a gap from there on.
las::Result<void> start_chunks(CopcCompressor& compressor, std::vector<RecordBuffer> buffers);
// Waits for the running batch (if any).
WrittenChunks finish_chunks(CopcCompressor& compressor);
// True while a batch still has chunks to compress or write: finish_chunks would wait.
bool chunks_running(CopcCompressor& compressor);

// Compresses each buffer as one chunk, several at once on worker threads into
// memory, and writes the chunks one after another in the order given; on_chunk(i,
// info) runs on the caller's thread right after chunk i is written. Stops at the
// first failure: the chunks before it stay written and reported, the rest are
// dropped.
las::Result<void> compress_chunks(CopcCompressor& compressor, std::vector<RecordBuffer> buffers,
                                  const std::function<void(size_t, const ChunkInfo&)>& on_chunk);

}  // namespace copc
