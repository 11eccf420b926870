/*
 * Holds the adaptive models and previous values for RGB14 and RGBNIR14 items. The encoder and the
 * decoder each keep four independent Rgb14Channel sets and two coding layers, one for RGB and one
 * for NIR. current_ names the set in use, and init_channel seeds a set from an array of previous
 * values. The decoder reports two layers only when it is built with NIR, and it counts as failed
 * if either layer fails.
 */
#pragma once
// The layered RGB14 item (6 bytes) and RGBNIR14 item (8 bytes: RGB layer,
// then NIR layer).

#include <array>

#include "laz/arithmetic_models.hpp"
#include "laz/layer_coders.hpp"
#include "laz/layered_item.hpp"

namespace las::laz {

// The constructor flag builds every model for one coding direction; unused stays true until
// init_channel seeds the set.
struct Rgb14Channel {
  explicit Rgb14Channel(bool decoder)
      : rgb_used(128, decoder),
        rgb_diff{SymbolModel(256, decoder), SymbolModel(256, decoder), SymbolModel(256, decoder),
                 SymbolModel(256, decoder), SymbolModel(256, decoder), SymbolModel(256, decoder)},
        nir_used(4, decoder),
        nir_diff{SymbolModel(256, decoder), SymbolModel(256, decoder)} {}

  SymbolModel rgb_used;
  std::array<SymbolModel, 6> rgb_diff;
  SymbolModel nir_used;
  std::array<SymbolModel, 2> nir_diff;
  std::array<uint16_t, 4> last{};  // r, g, b, nir
  bool unused = true;
};

class Rgb14Encoder final : public LayeredItemEncoder {
 public:
  explicit Rgb14Encoder(bool nir);
  void init_first(const uint8_t* item, uint32_t& context) override;
  void encode(const uint8_t* item, uint32_t& context) override;
  void finish() override;
  void append_sizes(std::vector<uint8_t>& out) const override;
  void append_layers(std::vector<uint8_t>& out) const override;

 private:
  void init_channel(uint32_t channel, const std::array<uint16_t, 4>& from);

  bool nir_;
  // Four separate model sets, and current_ picks the one in use.
  std::array<Rgb14Channel, 4> channels_;
  uint32_t current_ = 0;
  EncoderLayer rgb_;
  EncoderLayer nir_layer_;
};

class Rgb14Decoder final : public LayeredItemDecoder {
 public:
  explicit Rgb14Decoder(bool nir);
  size_t layer_count() const override { return nir_ ? 2 : 1; }
  void init_first(const uint8_t* item, uint32_t& context, const uint8_t* data,
                  const uint32_t* sizes) override;
  void decode(uint8_t* item, uint32_t& context) override;
  bool failed() const override { return rgb_.failed() || nir_layer_.failed(); }

 private:
  void init_channel(uint32_t channel, const std::array<uint16_t, 4>& from);

  bool nir_;
  std::array<Rgb14Channel, 4> channels_;
  uint32_t current_ = 0;
  DecoderLayer rgb_;
  DecoderLayer nir_layer_;
};

}  // namespace las::laz
