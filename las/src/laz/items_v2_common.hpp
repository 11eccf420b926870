#pragma once
// Shared pieces of the pointwise (version 2) item codecs: the coder types they
// run on, their interfaces and the small helpers of the format.

#include <cstdint>
#include <memory>

#include "laz/arithmetic_decoder.hpp"
#include "laz/arithmetic_encoder.hpp"
#include "laz/byte_input.hpp"
#include "laz/integer_compressor.hpp"

namespace las::laz {

// Pointwise chunks are decoded as they stream in from the source.
using PointwiseDecoder = ArithmeticDecoder<SourceInput>;

// One item of a record on the decoding side. init() takes the chunk's first
// (raw) item; read() produces each further item in place.
class ItemDecoder {
 public:
  virtual ~ItemDecoder() = default;
  virtual void init(const uint8_t* first) = 0;
  virtual void read(PointwiseDecoder& dec, uint8_t* item) = 0;
  // Set when the data asked for something no encoder writes.
  virtual bool damaged() const { return false; }
};

class ItemEncoder {
 public:
  virtual ~ItemEncoder() = default;
  virtual void init(const uint8_t* first) = 0;
  virtual void write(ArithmeticEncoder& enc, const uint8_t* item) = 0;
};

// Wrapping arithmetic on i32 values (the format relies on two's complement).
inline int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

inline uint8_t clamp_u8(int32_t v) {
  return v <= 0 ? 0 : (v >= 255 ? 255 : static_cast<uint8_t>(v));
}

// Models are built in their initial state; the first chunk needs no reset,
// which matters for files of many small chunks.
class ResetOnReuse {
 public:
  // True from the second call on.
  bool needed() {
    const bool reuse = used_;
    used_ = true;
    return reuse;
  }

 private:
  bool used_ = false;
};

// A symbol model made on first use, then reset with each chunk.
class LazyModel {
 public:
  SymbolModel& get(bool decoder) {
    if (!model_) model_ = std::make_unique<SymbolModel>(256, decoder);
    return *model_;
  }
  void reset() {
    if (model_) model_->init();
  }

 private:
  std::unique_ptr<SymbolModel> model_;
};

}  // namespace las::laz
