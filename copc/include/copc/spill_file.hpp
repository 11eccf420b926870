#pragma once
// An unnamed temporary file that holds greedy node buffers while they wait to
// fill, so that the writer's memory stays within its buffer limit. The file
// goes away when it is closed, or when the process ends.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "copc/record_buffer.hpp"
#include "las/error.hpp"

namespace copc::detail {

// Bytes of one buffer moved to the spill file. A buffer's segments form a chain
// in the file: each is stored behind the place and length of the one before,
// so a buffer remembers only its last one, however often it was spilled. (A
// large run spills tens of thousands of buffers dozens of times; a list of
// segments per buffer grew with the input.)
struct SpillSegment {
  static constexpr uint64_t kNone = ~uint64_t{0};
  uint64_t offset = kNone;  // kNone: no segment
  uint64_t length = 0;
};

class SpillFile {
 public:
  SpillFile() = default;
  ~SpillFile();
  SpillFile(SpillFile&& o) noexcept;
  SpillFile& operator=(SpillFile&& o) noexcept;
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;

  // Appends the bytes as the segment after `previous` (creating the file on
  // first use) and gives where they are.
  las::Result<SpillSegment> append(const RecordBuffer& bytes, const SpillSegment& previous);
  // Writes what `append` still holds back; `read` needs it first.
  las::Result<void> finish();
  // Appends the bytes of the chain that ends with `last`, `total` bytes in all,
  // to `out` in the order they were appended.
  las::Result<void> read(const SpillSegment& last, uint64_t total, RecordBuffer& out) const;

 private:
  las::Result<void> write_staged();
  las::Result<void> read_at(uint64_t offset, uint8_t* out, size_t length) const;

  std::FILE* file_ = nullptr;
  uint64_t written_ = 0;
  std::vector<uint8_t> staged_;
};

}  // namespace copc::detail
