#pragma once
// An unnamed temporary file that holds greedy node buffers while they wait to
// fill, so that the writer's memory stays within its buffer limit. The file
// goes away when it is closed, or when the process ends.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "las/error.hpp"

namespace copc::detail {

// Bytes of one buffer moved to the spill file.
struct SpillSegment {
  uint64_t offset = 0;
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

  // Appends the bytes (creating the file on first use) and gives where they are.
  las::Result<SpillSegment> append(const std::vector<uint8_t>& bytes);
  // Writes what `append` still holds back; `read` needs it first.
  las::Result<void> finish();
  // Appends the segment's bytes to `out`.
  las::Result<void> read(const SpillSegment& s, std::vector<uint8_t>& out) const;

 private:
  las::Result<void> write_staged();

  std::FILE* file_ = nullptr;
  uint64_t written_ = 0;
  std::vector<uint8_t> staged_;
};

}  // namespace copc::detail
