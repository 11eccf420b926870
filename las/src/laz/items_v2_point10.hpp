/*
 * Declares the history and models Point10 keeps between records, which the decoder and encoder
 * inherit privately. The decoder flag builds each model for its side, and init runs at the start
 * of every chunk with the raw first point.
 */
#pragma once
// Point10 (the 20 bytes every legacy record starts with), version 2.

#include <array>

#include "laz/items_v2_common.hpp"
#include "laz/streaming_median.hpp"

namespace las::laz {

// Models and history shared by both directions.
class Point10Context {
 public:
  explicit Point10Context(bool decoder);
  void init(const uint8_t* first);

 protected:
  bool decoder_;
  uint8_t last_[20] = {};
  // Indexed by the return context m (0 to 15).
  uint16_t last_intensity_[16] = {};
  StreamingMedian5 x_median_[16];
  StreamingMedian5 y_median_[16];
  // Indexed by the return level l (0 to 7).
  int32_t last_height_[8] = {};

  SymbolModel changed_values_;
  IntegerCompressor ic_intensity_;
  SymbolModel scan_angle_rank_[2];
  IntegerCompressor ic_point_source_id_;
  // Indexed by the previous value of the byte they model; each model is made only when first used.
  std::array<LazyModel, 256> bit_byte_;
  std::array<LazyModel, 256> classification_;
  std::array<LazyModel, 256> user_data_;
  IntegerCompressor ic_dx_;
  IntegerCompressor ic_dy_;
  IntegerCompressor ic_z_;
  ResetOnReuse models_reset_;
};

class Point10Decoder final : public ItemDecoder, private Point10Context {
 public:
  Point10Decoder() : Point10Context(true) {}
  void init(const uint8_t* first) override { Point10Context::init(first); }
  void read(PointwiseDecoder& dec, uint8_t* item) override;
};

class Point10Encoder final : public ItemEncoder, private Point10Context {
 public:
  Point10Encoder() : Point10Context(false) {}
  void init(const uint8_t* first) override { Point10Context::init(first); }
  void write(ArithmeticEncoder& enc, const uint8_t* item) override;
};

}  // namespace las::laz
