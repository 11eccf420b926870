#pragma once
// The layered Point14 item (LAS 1.4 point core, 30 bytes).

#include <array>
#include <memory>

#include "laz/layer_coders.hpp"
#include "laz/layered_item.hpp"
#include "laz/point14_state.hpp"

namespace las::laz {

class Point14Encoder final : public LayeredItemEncoder {
 public:
  Point14Encoder();
  void init_first(const uint8_t* item, uint32_t& context) override;
  void encode(const uint8_t* item, uint32_t& context) override;
  void finish() override;
  void append_sizes(std::vector<uint8_t>& out) const override;
  void append_layers(std::vector<uint8_t>& out) const override;

 private:
  void encode_gps_time(Point14Channel& c, uint64_t gps_time);
  Point14Channel& channel(uint32_t i);

  // Made when a chunk first uses them: most data has one scanner channel.
  std::array<std::unique_ptr<Point14Channel>, 4> channels_;
  uint32_t current_ = 0;
  std::array<EncoderLayer, kPoint14Layers> layers_;
};

class Point14Decoder final : public LayeredItemDecoder {
 public:
  Point14Decoder();
  size_t layer_count() const override { return kPoint14Layers; }
  void init_first(const uint8_t* item, uint32_t& context, const uint8_t* data,
                  const uint32_t* sizes) override;
  void decode(uint8_t* item, uint32_t& context) override;
  bool failed() const override;

 private:
  void decode_gps_time(Point14Channel& c);
  Point14Channel& channel(uint32_t i);

  // Made when a chunk first uses them: most data has one scanner channel.
  std::array<std::unique_ptr<Point14Channel>, 4> channels_;
  uint32_t current_ = 0;
  std::array<DecoderLayer, kPoint14Layers> layers_;
};

}  // namespace las::laz
