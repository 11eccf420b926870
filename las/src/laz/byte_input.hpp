#pragma once
// Byte inputs for the arithmetic decoder. Reading past the end never fails on
// the spot: it yields zeros and marks the input, and the caller turns that mark
// into an error once per record.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "kelvora/io_error.hpp"
#include "las/error.hpp"
#include "las/io.hpp"

namespace las::laz {

// Bytes already in memory (the layers of a layered chunk).
class MemoryInput {
 public:
  MemoryInput() = default;
  MemoryInput(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  uint8_t get_byte() {
    if (p_ < end_) return *p_++;
    overrun_ = true;
    return 0;
  }
  bool failed() const { return overrun_; }
  size_t remaining() const { return static_cast<size_t>(end_ - p_); }

  // Four bytes ahead, big-endian, when that many remain (see has4()).
  bool has4() const { return end_ - p_ >= 4; }
  uint32_t peek_be32() const {
    uint32_t v;
    std::memcpy(&v, p_, 4);
    return __builtin_bswap32(v);
  }
  void advance(size_t n) { p_ += n; }

 private:
  const uint8_t* p_ = nullptr;
  const uint8_t* end_ = nullptr;
  bool overrun_ = false;
};

// Bytes streamed from a Source (pointwise chunks), read ahead in blocks.
// consumed() tells how far the decoder really got, for a caller that must
// re-position the source after the chunk.
class SourceInput {
 public:
  static constexpr size_t kBlock = 4096;

  SourceInput() : buf_(kBlock) {}

  void reset(Source& source) {
    source_ = &source;
    pos_ = len_ = 0;
    consumed_ = 0;
    error_.reset();
    at_end_ = false;
  }

  uint8_t get_byte() {
    if (pos_ == len_ && !refill()) return 0;
    ++consumed_;
    return buf_[pos_++];
  }
  bool failed() const { return error_.has_value() || at_end_; }

  // Four buffered bytes ahead, big-endian, when that many are buffered.
  bool has4() const { return len_ - pos_ >= 4; }
  uint32_t peek_be32() const {
    uint32_t v;
    std::memcpy(&v, buf_.data() + pos_, 4);
    return __builtin_bswap32(v);
  }
  void advance(size_t n) {
    pos_ += n;
    consumed_ += n;
  }
  // The I/O error, or a truncation error when the source ended early.
  Error error() const {
    if (error_) return *error_;
    return laz_io_error(kelvora::kUnexpectedEofText);
  }
  uint64_t consumed() const { return consumed_; }

 private:
  bool refill() {
    if (source_ == nullptr || error_ || at_end_) {
      at_end_ = true;
      return false;
    }
    auto n = source_->read(buf_.data(), buf_.size());
    if (!n) {
      error_ = laz_io_error(n.error().message);
      return false;
    }
    if (*n == 0) {
      at_end_ = true;
      return false;
    }
    pos_ = 0;
    len_ = *n;
    return true;
  }

  Source* source_ = nullptr;
  std::vector<uint8_t> buf_;
  size_t pos_ = 0;
  size_t len_ = 0;
  uint64_t consumed_ = 0;
  std::optional<Error> error_;
  bool at_end_ = false;
};

}  // namespace las::laz
