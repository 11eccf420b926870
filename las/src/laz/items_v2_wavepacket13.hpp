#pragma once
// Wavepacket13 (descriptor index, data offset, packet size, return point
// location and x/y/z temporal parameters), the codec shared by LAZ versions 1
// and 2.

#include "laz/items_v2_common.hpp"

namespace las::laz {

class Wavepacket13Context {
 public:
  explicit Wavepacket13Context(bool decoder);
  void init(const uint8_t* first);

 protected:
  // The 28 bytes after the descriptor index.
  uint8_t last_[28] = {};
  int32_t last_diff_32_ = 0;
  uint32_t sym_last_offset_diff_ = 0;

  SymbolModel packet_index_;
  SymbolModel offset_diff_[4];
  IntegerCompressor ic_offset_diff_;
  IntegerCompressor ic_packet_size_;
  IntegerCompressor ic_return_point_;
  IntegerCompressor ic_xyz_;
  ResetOnReuse models_reset_;
};

class Wavepacket13Decoder final : public ItemDecoder, private Wavepacket13Context {
 public:
  Wavepacket13Decoder() : Wavepacket13Context(true) {}
  void init(const uint8_t* first) override { Wavepacket13Context::init(first); }
  void read(PointwiseDecoder& dec, uint8_t* item) override;
};

class Wavepacket13Encoder final : public ItemEncoder, private Wavepacket13Context {
 public:
  Wavepacket13Encoder() : Wavepacket13Context(false) {}
  void init(const uint8_t* first) override { Wavepacket13Context::init(first); }
  void write(ArithmeticEncoder& enc, const uint8_t* item) override;
};

}  // namespace las::laz
