#pragma once
// Byte (the extra bytes of a record), version 2: each byte's difference to
// the same byte of the previous record, one model per byte.

#include <vector>

#include "laz/items_v2_common.hpp"

namespace las::laz {

class Byte10Context {
 public:
  Byte10Context(size_t count, bool decoder);
  void init(const uint8_t* first);

 protected:
  std::vector<uint8_t> last_;
  std::vector<SymbolModel> models_;
  ResetOnReuse models_reset_;
};

class Byte10Decoder final : public ItemDecoder, private Byte10Context {
 public:
  explicit Byte10Decoder(size_t count) : Byte10Context(count, true) {}
  void init(const uint8_t* first) override { Byte10Context::init(first); }
  void read(PointwiseDecoder& dec, uint8_t* item) override;
};

class Byte10Encoder final : public ItemEncoder, private Byte10Context {
 public:
  explicit Byte10Encoder(size_t count) : Byte10Context(count, false) {}
  void init(const uint8_t* first) override { Byte10Context::init(first); }
  void write(ArithmeticEncoder& enc, const uint8_t* item) override;
};

}  // namespace las::laz
