#pragma once
// Adaptive bit and symbol models of the LAZ arithmetic coder. Encoder and
// decoder must update them identically, so both share these types.

#include <cstdint>
#include <vector>

namespace las::laz {

inline constexpr uint32_t kMinLength = 0x01000000u;  // renormalise below this
inline constexpr uint32_t kMaxLength = 0xFFFFFFFFu;
inline constexpr uint32_t kBitLengthShift = 13;
inline constexpr uint32_t kBitMaxCount = 1u << kBitLengthShift;
inline constexpr uint32_t kSymbolLengthShift = 15;
inline constexpr uint32_t kSymbolMaxCount = 1u << kSymbolLengthShift;

struct BitModel {
  uint32_t update_cycle = 4;
  uint32_t bits_until_update = 4;
  uint32_t bit_0_prob = 1u << (kBitLengthShift - 1);
  uint32_t bit_0_count = 1;
  uint32_t bit_count = 2;

  void init() { *this = BitModel{}; }

  void update() {
    if ((bit_count += update_cycle) > kBitMaxCount) {
      bit_count = (bit_count + 1) >> 1;
      bit_0_count = (bit_0_count + 1) >> 1;
      if (bit_0_count == bit_count) ++bit_count;
    }
    const uint32_t scale = 0x80000000u / bit_count;
    bit_0_prob = (bit_0_count * scale) >> (31 - kBitLengthShift);
    update_cycle = (5 * update_cycle) >> 2;
    if (update_cycle > 64) update_cycle = 64;
    bits_until_update = update_cycle;
  }
};

// A model over `symbols` symbols (2..2048). Decoders also keep a lookup table
// that narrows the search for a symbol; it does not change the coding.
class SymbolModel {
 public:
  SymbolModel() = default;
  SymbolModel(uint32_t symbols, bool decoder_table) { create(symbols, decoder_table); }

  void create(uint32_t symbols, bool decoder_table) {
    symbols_ = symbols;
    last_symbol_ = symbols - 1;
    if (decoder_table && symbols > 4) {
      // Four entries per symbol for small models, one for large ones, so that
      // the search after the lookup is short and a reset stays cheap. Any size
      // decodes the same symbols.
      const uint32_t spread = symbols > 64 ? 0 : 2;
      uint32_t table_bits = 5;
      while (symbols > (1u << (table_bits - spread))) ++table_bits;
      table_size_ = 1u << table_bits;
      table_shift_ = kSymbolLengthShift - table_bits;
      // value / (length >> 15) reaches a little past 2^15 (up to 2^15 + 63).
      table_end_ = ((kSymbolMaxCount + 64) >> table_shift_) + 1;
      table_.assign(table_end_ + 1, 0);
    } else {
      table_size_ = table_shift_ = table_end_ = 0;
      table_.clear();
    }
    distribution_.assign(symbols, 0);
    symbol_count_.assign(symbols, 0);
    init();
  }

  // Back to the initial state (no allocation).
  void init() {
    total_count_ = 0;
    update_cycle_ = symbols_;
    for (auto& c : symbol_count_) c = 1;
    update();
    symbols_until_update_ = update_cycle_ = (symbols_ + 6) >> 1;
  }

  [[gnu::noinline]] void update() {
    if ((total_count_ += update_cycle_) > kSymbolMaxCount) {
      total_count_ = 0;
      for (auto& c : symbol_count_) total_count_ += (c = (c + 1) >> 1);
    }
    uint32_t sum = 0;
    const uint32_t scale = 0x80000000u / total_count_;
    uint32_t* dist = distribution_.data();
    const uint32_t* count = symbol_count_.data();
    if (table_size_ == 0) {
      for (uint32_t k = 0; k < symbols_; ++k) {
        dist[k] = (scale * sum) >> (31 - kSymbolLengthShift);
        sum += count[k];
      }
    } else {
      uint32_t s = 0;
      uint32_t* table = table_.data();
      for (uint32_t k = 0; k < symbols_; ++k) {
        dist[k] = (scale * sum) >> (31 - kSymbolLengthShift);
        sum += count[k];
        const uint32_t w = dist[k] >> table_shift_;
        while (s < w) table[++s] = k - 1;
      }
      table[0] = 0;
      while (s < table_end_) table[++s] = symbols_ - 1;
    }
    update_cycle_ = (5 * update_cycle_) >> 2;
    const uint32_t max_cycle = (symbols_ + 6) << 3;
    if (update_cycle_ > max_cycle) update_cycle_ = max_cycle;
    symbols_until_update_ = update_cycle_;
  }

  uint32_t symbols() const { return symbols_; }

 private:
  friend class ArithmeticEncoder;
  template <class In>
  friend class ArithmeticDecoder;

  uint32_t symbols_ = 0;
  uint32_t last_symbol_ = 0;
  uint32_t total_count_ = 0;
  uint32_t update_cycle_ = 0;
  uint32_t symbols_until_update_ = 0;
  uint32_t table_size_ = 0;
  uint32_t table_shift_ = 0;
  uint32_t table_end_ = 0;  // last index a lookup may use
  std::vector<uint32_t> distribution_;
  std::vector<uint32_t> symbol_count_;
  std::vector<uint32_t> table_;
};

}  // namespace las::laz
