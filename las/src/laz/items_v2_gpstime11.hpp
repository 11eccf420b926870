#pragma once
// GpsTime11 (the 8-byte GPS time as its integer bit pattern), version 2: up to
// four interleaved time sequences, each predicted from its last difference.

#include "laz/items_v2_common.hpp"

namespace las::laz {

class GpsTime11Context {
 public:
  explicit GpsTime11Context(bool decoder);
  void init(const uint8_t* first);

 protected:
  static constexpr int32_t kMulti = 500;
  static constexpr int32_t kMultiMinus = -10;
  static constexpr uint32_t kMultiUnchanged = kMulti - kMultiMinus + 1;  // 511
  static constexpr uint32_t kMultiCodeFull = kMulti - kMultiMinus + 2;   // 512
  static constexpr uint32_t kMultiTotal = kMulti - kMultiMinus + 6;      // 516

  uint32_t last_ = 0;
  uint32_t next_ = 0;
  int64_t last_time_[4] = {};
  int32_t last_diff_[4] = {};
  int32_t extreme_counter_[4] = {};

  SymbolModel multi_;
  SymbolModel zero_diff_;
  IntegerCompressor ic_time_;
  ResetOnReuse models_reset_;
};

class GpsTime11Decoder final : public ItemDecoder, private GpsTime11Context {
 public:
  GpsTime11Decoder() : GpsTime11Context(true) {}
  void init(const uint8_t* first) override {
    GpsTime11Context::init(first);
    damaged_ = false;
  }
  void read(PointwiseDecoder& dec, uint8_t* item) override;
  bool damaged() const override { return damaged_; }

 private:
  // One step; false when the data switched to another sequence.
  bool read_step(PointwiseDecoder& dec);
  void start_sequence(PointwiseDecoder& dec);
  void count_extreme(int32_t diff);
  bool damaged_ = false;
};

class GpsTime11Encoder final : public ItemEncoder, private GpsTime11Context {
 public:
  GpsTime11Encoder() : GpsTime11Context(false) {}
  void init(const uint8_t* first) override { GpsTime11Context::init(first); }
  void write(ArithmeticEncoder& enc, const uint8_t* item) override;

 private:
  // The sequence (1..3 ahead of the current one) whose last time is within
  // 32 bits of t, or 0.
  uint32_t other_sequence(int64_t t) const;
  void start_sequence(ArithmeticEncoder& enc, int64_t t);
  void count_extreme(int32_t diff);
};

}  // namespace las::laz
