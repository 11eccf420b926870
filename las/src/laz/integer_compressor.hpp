#pragma once
// Integer prediction residuals as LAZ codes them: the residual's bit length k
// (per context) with a symbol model, then its position within that k-bit
// interval (high bits modelled, low bits raw). One object serves either the
// encoder or the decoder side.

#include <bit>
#include <cstdint>
#include <vector>

#include "laz/arithmetic_decoder.hpp"
#include "laz/arithmetic_encoder.hpp"
#include "laz/arithmetic_models.hpp"

namespace las::laz {

class IntegerCompressor {
 public:
  static constexpr uint32_t kBitsHigh = 8;

  IntegerCompressor() = default;
  // bits: width of the values (32 = full i32); contexts: number of k models.
  IntegerCompressor(uint32_t bits, uint32_t contexts, bool decoder) {
    create(bits, contexts, decoder);
  }

  void create(uint32_t bits, uint32_t contexts, bool decoder) {
    if (bits > 0 && bits < 32) {
      corr_bits_ = bits;
      corr_range_ = 1u << bits;
      corr_min_ = -static_cast<int32_t>(corr_range_ / 2);
      corr_max_ = corr_min_ + static_cast<int32_t>(corr_range_ - 1);
    } else {
      corr_bits_ = 32;
      corr_range_ = 0;
      corr_min_ = INT32_MIN;
      corr_max_ = INT32_MAX;
    }
    decoder_ = decoder;
    // Models are made on first use and reset on first use in each chunk:
    // most of the 33 bit lengths never occur, and small chunks stay cheap.
    bits_models_.assign(contexts, SymbolModel());
    corrector_.assign(corr_bits_ + 1, SymbolModel());
    init();
  }

  // Back to the initial state of a chunk (no allocation).
  void init() {
    bits_ready_ = 0;
    corrector_ready_ = 0;
    corrector0_.init();
    k_ = 0;
  }

  // Bit length of the last residual; items use it as context for others.
  uint32_t k() const { return k_; }

  void compress(ArithmeticEncoder& enc, int32_t pred, int32_t real, uint32_t context) {
    int32_t corr = static_cast<int32_t>(static_cast<uint32_t>(real) - static_cast<uint32_t>(pred));
    if (corr < corr_min_) {
      corr = static_cast<int32_t>(static_cast<uint32_t>(corr) + corr_range_);
    } else if (corr > corr_max_) {
      corr = static_cast<int32_t>(static_cast<uint32_t>(corr) - corr_range_);
    }
    write_corrector(enc, corr, bits_model(context));
  }

  template <class In>
  int32_t decompress(ArithmeticDecoder<In>& dec, int32_t pred, uint32_t context) {
    const uint32_t corr = static_cast<uint32_t>(read_corrector(dec, bits_model(context)));
    int32_t real = static_cast<int32_t>(static_cast<uint32_t>(pred) + corr);
    if (real < 0) {
      real = static_cast<int32_t>(static_cast<uint32_t>(real) + corr_range_);
    } else if (static_cast<uint32_t>(real) >= corr_range_) {
      real = static_cast<int32_t>(static_cast<uint32_t>(real) - corr_range_);
    }
    return real;
  }

 private:
  SymbolModel& bits_model(uint32_t context) {
    SymbolModel& m = bits_models_[context];
    if (!((bits_ready_ >> context) & 1u)) [[unlikely]] {
      if (m.symbols() == 0) {
        m.create(corr_bits_ + 1, decoder_);
      } else {
        m.init();
      }
      bits_ready_ |= uint64_t{1} << context;
    }
    return m;
  }

  SymbolModel& corrector(uint32_t k) {
    SymbolModel& m = corrector_[k];
    if (!((corrector_ready_ >> k) & 1u)) [[unlikely]] {
      if (m.symbols() == 0) {
        m.create(k <= kBitsHigh ? (1u << k) : (1u << kBitsHigh), decoder_);
      } else {
        m.init();
      }
      corrector_ready_ |= uint64_t{1} << k;
    }
    return m;
  }

  void write_corrector(ArithmeticEncoder& enc, int32_t c, SymbolModel& bits_model) {
    const uint32_t uc = static_cast<uint32_t>(c);
    const uint32_t c1 = c <= 0 ? 0u - uc : uc - 1;
    k_ = static_cast<uint32_t>(std::bit_width(c1));
    enc.encode_symbol(bits_model, k_);
    if (k_ == 0) {
      enc.encode_bit(corrector0_, uc);  // c is 0 or 1
      return;
    }
    if (k_ == 32) return;  // only INT32_MIN: all said by k
    // Into [0, 2^k - 1].
    uint32_t v = c < 0 ? uc + ((1u << k_) - 1) : uc - 1;
    if (k_ <= kBitsHigh) {
      enc.encode_symbol(corrector(k_), v);
    } else {
      const uint32_t k1 = k_ - kBitsHigh;
      const uint32_t low = v & ((1u << k1) - 1);
      v >>= k1;
      enc.encode_symbol(corrector(k_), v);
      enc.write_bits(k1, low);
    }
  }

  template <class In>
  int32_t read_corrector(ArithmeticDecoder<In>& dec, SymbolModel& bits_model) {
    k_ = dec.decode_symbol(bits_model);
    if (k_ == 0) return static_cast<int32_t>(dec.decode_bit(corrector0_));
    if (k_ >= 32) return corr_min_;
    uint32_t c;
    if (k_ <= kBitsHigh) {
      c = dec.decode_symbol(corrector(k_));
    } else {
      const uint32_t k1 = k_ - kBitsHigh;
      c = dec.decode_symbol(corrector(k_));
      const uint32_t low = dec.read_bits(k1);
      c = (c << k1) | low;
    }
    if (c >= (1u << (k_ - 1))) {
      c += 1;
    } else {
      c -= (1u << k_) - 1;
    }
    return static_cast<int32_t>(c);
  }

  uint32_t corr_bits_ = 0;
  uint32_t corr_range_ = 0;
  int32_t corr_min_ = 0;
  int32_t corr_max_ = 0;
  uint32_t k_ = 0;
  bool decoder_ = false;
  uint64_t bits_ready_ = 0;       // contexts (at most 64) reset in this chunk
  uint64_t corrector_ready_ = 0;  // bit lengths 1..32 reset in this chunk
  std::vector<SymbolModel> bits_models_;
  BitModel corrector0_;
  std::vector<SymbolModel> corrector_;
};

}  // namespace las::laz
