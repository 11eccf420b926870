/*
 * Declares the Byte14 encoder and decoder, which both keep their state in four Byte14Channel
 * entries. The encoder fills one EncoderLayer per byte and afterwards appends all layer sizes and
 * then all layer bytes. The decoder receives those sizes and bytes in init_first.
 */
#pragma once
// The layered Byte14 item: n extra bytes, one layer per byte.

#include <array>
#include <vector>

#include "laz/arithmetic_models.hpp"
#include "laz/layer_coders.hpp"
#include "laz/layered_item.hpp"

namespace las::laz {

struct Byte14Channel {
  std::vector<SymbolModel> models;  // one per byte
  // The previous item's bytes for this channel, count bytes long.
  std::vector<uint8_t> last;
  // True until init_first or a switch to this channel seeds it with the current previous bytes.
  bool unused = true;
};

class Byte14Encoder final : public LayeredItemEncoder {
 public:
  explicit Byte14Encoder(size_t count);
  void init_first(const uint8_t* item, uint32_t& context) override;
  void encode(const uint8_t* item, uint32_t& context) override;
  void finish() override;
  void append_sizes(std::vector<uint8_t>& out) const override;
  void append_layers(std::vector<uint8_t>& out) const override;

 private:
  size_t count_;
  std::array<Byte14Channel, 4> channels_;
  uint32_t current_ = 0;
  std::vector<EncoderLayer> layers_;
};

class Byte14Decoder final : public LayeredItemDecoder {
 public:
  explicit Byte14Decoder(size_t count);
  size_t layer_count() const override { return count_; }
  void init_first(const uint8_t* item, uint32_t& context, const uint8_t* data,
                  const uint32_t* sizes) override;
  void decode(uint8_t* item, uint32_t& context) override;
  bool failed() const override;

 private:
  size_t count_;
  std::array<Byte14Channel, 4> channels_;
  uint32_t current_ = 0;
  std::vector<DecoderLayer> layers_;
};

}  // namespace las::laz
