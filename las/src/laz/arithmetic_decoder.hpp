#pragma once
// The LAZ arithmetic decoder over a byte input (MemoryInput or SourceInput).
// Damaged data never reads out of bounds: impossible values mark the decoder
// as failed and the caller reports an error.

#include <bit>
#include <cstdint>

#include "laz/arithmetic_models.hpp"
#include "laz/byte_input.hpp"

namespace las::laz {

template <class In>
class ArithmeticDecoder {
 public:
  ArithmeticDecoder() = default;

  // Starts decoding at the input's position (set it up through input()
  // first): reads the first four bytes.
  void start() {
    invalid_ = false;
    length_ = kMaxLength;
    value_ = (uint32_t(in_.get_byte()) << 24) | (uint32_t(in_.get_byte()) << 16) |
             (uint32_t(in_.get_byte()) << 8) | uint32_t(in_.get_byte());
  }

  In& input() { return in_; }
  // True once the input ran dry or a value was impossible.
  bool failed() const { return invalid_ || in_.failed(); }

  [[gnu::always_inline]] uint32_t decode_bit(BitModel& m) {
    const uint32_t x = m.bit_0_prob * (length_ >> kBitLengthShift);
    const uint32_t sym = (value_ >= x);
    // Either branch is likely: select instead of jumping.
    value_ -= sym ? x : 0;
    length_ = sym ? length_ - x : x;
    m.bit_0_count += sym ^ 1;
    renormalise_if_needed();
    if (--m.bits_until_update == 0) [[unlikely]]
      m.update();
    return sym;
  }

  [[gnu::always_inline]] uint32_t decode_symbol(SymbolModel& m) {
    uint32_t n, sym, x, y = length_;
    const uint32_t* dist = m.distribution_.data();
    if (m.table_size_ != 0) {
      const uint32_t dv = value_ / (length_ >>= kSymbolLengthShift);
      uint32_t t = dv >> m.table_shift_;
      if (t >= m.table_end_) [[unlikely]] {  // only in damaged data
        t = m.table_end_ - 1;
        invalid_ = true;
      }
      sym = m.table_[t];
      n = m.table_[t + 1] + 1;
      while (n > sym + 1) {
        const uint32_t k = (sym + n) >> 1;
        if (dist[k] > dv) {
          n = k;
        } else {
          sym = k;
        }
      }
      x = dist[sym] * length_;
      if (sym != m.last_symbol_) y = dist[sym + 1] * length_;
    } else {
      x = sym = 0;
      length_ >>= kSymbolLengthShift;
      uint32_t k = (n = m.symbols_) >> 1;
      do {
        const uint32_t z = length_ * dist[k];
        if (z > value_) {
          n = k;
          y = z;
        } else {
          sym = k;
          x = z;
        }
      } while ((k = (sym + n) >> 1) != sym);
    }
    value_ -= x;
    length_ = y - x;
    renormalise_if_needed();
    ++m.symbol_count_[sym];
    if (--m.symbols_until_update_ == 0) [[unlikely]]
      m.update();
    return sym;
  }

  uint32_t read_bits(uint32_t bits) {
    if (bits > 19) {
      const uint32_t low = read_short();
      bits -= 16;
      const uint32_t high = read_bits(bits) << 16;
      return high | low;
    }
    uint32_t sym = value_ / (length_ >>= bits);
    value_ -= length_ * sym;
    renormalise_if_needed();
    if (sym >= (1u << bits)) {
      invalid_ = true;
      sym &= (1u << bits) - 1;
    }
    return sym;
  }

  uint16_t read_short() {
    uint32_t sym = value_ / (length_ >>= 16);
    value_ -= length_ * sym;
    renormalise_if_needed();
    if (sym >= (1u << 16)) invalid_ = true;
    return static_cast<uint16_t>(sym);
  }

  uint32_t read_int() {
    const uint32_t low = read_short();
    const uint32_t high = read_short();
    return (high << 16) | low;
  }

  uint64_t read_int64() {
    const uint64_t low = read_int();
    const uint64_t high = read_int();
    return (high << 32) | low;
  }

 private:
  // Shifts in as many bytes as the interval needs (0 to 3). From memory this
  // is done without a data-dependent branch: the number of bytes follows from
  // the leading zeros of the length.
  [[gnu::always_inline]] void renormalise_if_needed() {
    if constexpr (requires(In & i) { i.peek_be32(); }) {
      if (in_.has4()) [[likely]] {
        const uint32_t n = static_cast<uint32_t>(std::countl_zero(length_)) >> 3;
        const uint64_t window = (uint64_t{value_} << 32) | in_.peek_be32();
        value_ = static_cast<uint32_t>(window >> (32 - 8 * n));
        length_ <<= 8 * n;
        in_.advance(n);
        return;
      }
    }
    if (length_ < kMinLength) renormalise();
  }

  [[gnu::always_inline]] void renormalise() {
    do {
      value_ = (value_ << 8) | in_.get_byte();
    } while ((length_ <<= 8) < kMinLength);
  }

  In in_{};
  uint32_t value_ = 0;
  uint32_t length_ = kMaxLength;
  bool invalid_ = false;
};

}  // namespace las::laz
