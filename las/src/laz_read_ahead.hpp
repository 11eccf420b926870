#pragma once
// Decodes the chunks of a LAZ file ahead of the reader on worker threads. LAZ
// chunks are independent, so each is decoded from its own bytes with codecs of
// its own; the reader reads the bytes, hands them over in chunk order and takes
// the decoded records back in that same order.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "las/error.hpp"
#include "las/laz.hpp"

namespace las {

// One chunk on its way through the workers. The reader fills the request
// fields of a free slot; a worker fills the answer.
struct AheadChunk {
  // Request.
  std::vector<uint8_t> bytes;  // the chunk's bytes as the chunk table delimits them
  uint64_t file_offset = 0;    // where those bytes start in the file
  uint64_t points = 0;         // how many of its points the reader will ask for
  // Answer: records [0, decoded) are good; the read after them fails with
  // `error` for the chunk's other points. `serial` hands the chunk back undecoded: its bytes could
  // not be read, or decoding wanted bytes past the chunk's end, which only the file has.
  std::vector<uint8_t> records;
  uint64_t decoded = 0;
  std::optional<Error> error;
  bool serial = false;
};

class ChunkReadAhead {
 public:
  // Starts `workers` threads, each with its own decompressor for `items`; null
  // when a decompressor or a thread cannot be made (the reader then decodes alone).
  static std::unique_ptr<ChunkReadAhead> start(const std::vector<LazItem>& items, size_t record_len,
                                               uint64_t file_size, unsigned workers);
  // Stops the workers (a chunk being decoded is finished first) and joins them.
  ~ChunkReadAhead();
  ChunkReadAhead(const ChunkReadAhead&) = delete;
  ChunkReadAhead& operator=(const ChunkReadAhead&) = delete;

  // The slot the next chunk goes into, or null when every slot is taken.
  AheadChunk* free_slot();
  // Queues the chunk put into free_slot() for decoding; with `serial` it is
  // passed back undecoded.
  void submit(bool serial);
  // The oldest submitted chunk, once it is decoded (waits for it).
  AheadChunk& front();
  // Releases the oldest chunk's slot.
  void pop();
  bool empty() const { return submitted_ == popped_; }

 private:
  enum class State { Free, Queued, Decoding, Done };
  struct Slot {
    AheadChunk chunk;
    State state = State::Free;
  };
  ChunkReadAhead(size_t record_len, uint64_t file_size, size_t slots);
  void work(ChunkDecompressor& decompressor);
  void decode(ChunkDecompressor& decompressor, AheadChunk& c) const;

  const size_t record_len_;
  const uint64_t file_size_;
  std::vector<Slot> slots_;
  // Chunks counted from the first: slot i % slots_.size() holds chunk i.
  uint64_t submitted_ = 0;
  uint64_t popped_ = 0;
  uint64_t taken_ = 0;  // chunks workers have looked at, in submission order
  std::mutex lock_;
  std::condition_variable work_ready_;
  std::condition_variable chunk_done_;
  bool stopping_ = false;
  std::vector<std::unique_ptr<ChunkDecompressor>> decompressors_;
  std::vector<std::thread> threads_;
};

}  // namespace las
