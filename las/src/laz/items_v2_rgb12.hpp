#pragma once
// Rgb12 (red, green, blue as u16), version 2: byte-wise differences, green
// and blue predicted from red's change.

#include "laz/items_v2_common.hpp"

namespace las::laz {

class Rgb12Context {
 public:
  explicit Rgb12Context(bool decoder);
  void init(const uint8_t* first);

 protected:
  uint16_t last_[3] = {};
  SymbolModel byte_used_;
  SymbolModel diff_[6];
  ResetOnReuse models_reset_;
};

class Rgb12Decoder final : public ItemDecoder, private Rgb12Context {
 public:
  Rgb12Decoder() : Rgb12Context(true) {}
  void init(const uint8_t* first) override { Rgb12Context::init(first); }
  void read(PointwiseDecoder& dec, uint8_t* item) override;
};

class Rgb12Encoder final : public ItemEncoder, private Rgb12Context {
 public:
  Rgb12Encoder() : Rgb12Context(false) {}
  void init(const uint8_t* first) override { Rgb12Context::init(first); }
  void write(ArithmeticEncoder& enc, const uint8_t* item) override;
};

}  // namespace las::laz
