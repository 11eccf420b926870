#pragma once
// A layer of a layered chunk: an arithmetic coder plus whether its values
// changed within the chunk (unchanged layers are stored with zero bytes and
// the decoder repeats the last value).

#include <cstdint>
#include <vector>

#include "byte_io.hpp"
#include "laz/arithmetic_decoder.hpp"
#include "laz/arithmetic_encoder.hpp"

namespace las::laz {

struct EncoderLayer {
  ArithmeticEncoder enc;
  bool changed = false;
  uint32_t size = 0;

  void init(bool always) {
    enc.init();
    changed = always;
    size = 0;
  }
  void finish() {
    if (changed) {
      enc.done();
      size = static_cast<uint32_t>(enc.bytes().size());
    } else {
      size = 0;
    }
  }
  void append_size(std::vector<uint8_t>& out) const { bytes::append<uint32_t>(out, size); }
  void append_bytes(std::vector<uint8_t>& out) const {
    if (size > 0) out.insert(out.end(), enc.bytes().begin(), enc.bytes().end());
  }
};

struct DecoderLayer {
  ArithmeticDecoder<MemoryInput> dec;
  bool changed = false;

  // Takes the layer's bytes; an empty layer is not decoded at all unless
  // `always` (then reading it fails).
  void init(const uint8_t* data, uint32_t size, bool always = false) {
    changed = always || size > 0;
    if (changed) {
      dec.input() = MemoryInput(data, size);
      dec.start();
    }
  }
  bool failed() const { return changed && dec.failed(); }
};

}  // namespace las::laz
