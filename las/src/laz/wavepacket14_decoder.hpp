/*
 * Declares the per-context state and the decoder for the wavepacket item; every model is built in
 * decoding mode only.
 */
#pragma once
// The layered Wavepacket14 item (29 bytes: descriptor index, offset, size,
// return point location and x/y/z of the waveform), decoding only.

#include <array>

#include "laz/arithmetic_models.hpp"
#include "laz/integer_compressor.hpp"
#include "laz/layer_coders.hpp"
#include "laz/layered_item.hpp"

namespace las::laz {

struct Wavepacket14Channel {
  Wavepacket14Channel()
      : packet_index(256, true),
        offset_diff{SymbolModel(4, true), SymbolModel(4, true), SymbolModel(4, true),
                    SymbolModel(4, true)},
        ic_offset_diff(32, 1, true),
        ic_packet_size(32, 1, true),
        ic_return_point(32, 1, true),
        ic_xyz(32, 3, true) {}

  SymbolModel packet_index;
  // Indexed by last_offset_symbol, so each offset symbol is coded with a model picked by the
  // symbol before it.
  std::array<SymbolModel, 4> offset_diff;
  IntegerCompressor ic_offset_diff;
  IntegerCompressor ic_packet_size;
  IntegerCompressor ic_return_point;
  // One compressor with three contexts, 0, 1 and 2, used in turn for the x, y and z fields.
  IntegerCompressor ic_xyz;
  uint32_t last_offset_symbol = 0;
  // The previous 32-bit offset difference, used as the prediction for the next one.
  int32_t last_diff_32 = 0;
  // The last decoded item, used as the prediction for the next item in this set.
  std::array<uint8_t, 29> last{};
  bool unused = true;
};

class Wavepacket14Decoder final : public LayeredItemDecoder {
 public:
  size_t layer_count() const override { return 1; }
  void init_first(const uint8_t* item, uint32_t& context, const uint8_t* data,
                  const uint32_t* sizes) override;
  void decode(uint8_t* item, uint32_t& context) override;
  bool failed() const override { return layer_.failed(); }

 private:
  void init_channel(uint32_t channel, const uint8_t* from);

  std::array<Wavepacket14Channel, 4> channels_;
  uint32_t current_ = 0;
  DecoderLayer layer_;
};

}  // namespace las::laz
