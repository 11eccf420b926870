/*
 * Encodes bits, model symbols and raw bit fields into one arithmetic-coded byte stream. base_ is
 * the low end of the current interval and length_ is its width; each call narrows the interval,
 * and renormalise() emits the top byte of base_ whenever length_ falls below kMinLength. A sum
 * that overflows base_ is a carry, which propagate_carry() adds into the bytes already written.
 * Call init(), then encode calls that the decoder mirrors in the same order, then done(), then
 * bytes().
 */
#pragma once
// The LAZ arithmetic encoder, writing into a growing byte vector.

#include <cstdint>
#include <vector>

#include "laz/arithmetic_models.hpp"

namespace las::laz {

class ArithmeticEncoder {
 public:
  // Starts a new stream; the output keeps its capacity.
  void init() {
    // out_ is not cleared; with pos_ at 0, later puts overwrite it in place.
    pos_ = 0;
    base_ = 0;
    length_ = kMaxLength;
  }

  [[gnu::always_inline]] void encode_bit(BitModel& m, uint32_t bit) {
    const uint32_t x = m.bit_0_prob * (length_ >> kBitLengthShift);
    // Bit 0 keeps the lower part of width x, scaled from the model's 13-bit probability; bit 1
    // moves base_ past that part and keeps the rest.
    if (bit == 0) {
      length_ = x;
      ++m.bit_0_count;
    } else {
      const uint32_t init_base = base_;
      base_ += x;
      length_ -= x;
      // base_ wrapped around 2^32, so a 1 must be carried into the written bytes.
      if (init_base > base_) propagate_carry();
    }
    if (length_ < kMinLength) renormalise();
    if (--m.bits_until_update == 0) [[unlikely]]
      m.update();
  }

  [[gnu::always_inline]] void encode_symbol(SymbolModel& m, uint32_t sym) {
    const uint32_t init_base = base_;
    // The last symbol takes everything above its lower bound, so no width is lost to rounding at
    // the top; every other symbol spans distribution_[sym] to distribution_[sym + 1].
    if (sym == m.last_symbol_) {
      const uint32_t x = m.distribution_[sym] * (length_ >> kSymbolLengthShift);
      base_ += x;
      length_ -= x;
    } else {
      const uint32_t x = m.distribution_[sym] * (length_ >>= kSymbolLengthShift);
      base_ += x;
      length_ = m.distribution_[sym + 1] * length_ - x;
    }
    if (init_base > base_) propagate_carry();
    if (length_ < kMinLength) renormalise();
    ++m.symbol_count_[sym];
    if (--m.symbols_until_update_ == 0) [[unlikely]]
      m.update();
  }

  // Raw bits without a model (bits <= 32).
  void write_bits(uint32_t bits, uint32_t sym) {
    // Fields wider than 19 bits go out as their low 16 bits first and then the rest. For 32 bits
    // that is write_short of the low half and then 16 bits, the same order the decoder's read_bits
    // reads them in.
    if (bits > 19) {
      write_short(static_cast<uint16_t>(sym & 0xFFFF));
      sym >>= 16;
      bits -= 16;
    }
    const uint32_t init_base = base_;
    base_ += sym * (length_ >>= bits);
    if (init_base > base_) propagate_carry();
    if (length_ < kMinLength) renormalise();
  }

  void write_short(uint16_t sym) {
    const uint32_t init_base = base_;
    base_ += sym * (length_ >>= 16);
    if (init_base > base_) propagate_carry();
    if (length_ < kMinLength) renormalise();
  }

  void write_int(uint32_t sym) {
    write_short(static_cast<uint16_t>(sym & 0xFFFF));
    write_short(static_cast<uint16_t>(sym >> 16));
  }

  void write_int64(uint64_t sym) {
    write_int(static_cast<uint32_t>(sym & 0xFFFFFFFFu));
    write_int(static_cast<uint32_t>(sym >> 32));
  }

  // Flushes the final bytes and the zero padding the decoder reads ahead.
  void done() {
    const uint32_t init_base = base_;
    bool another_byte = true;
    // Picks a final point inside the interval and sets length_ so that renormalise() emits 1 byte
    // (length 2^23) or 2 bytes (length 2^15); with the zeros that follow, both cases end in 4
    // bytes.
    if (length_ > 2 * kMinLength) {
      base_ += kMinLength;
      length_ = kMinLength >> 1;
    } else {
      base_ += kMinLength >> 1;
      length_ = kMinLength >> 9;
      another_byte = false;
    }
    if (init_base > base_) propagate_carry();
    renormalise();
    put(0);
    put(0);
    if (another_byte) put(0);
    // Drops the spare size that grow() added, so bytes() holds exactly the stream.
    out_.resize(pos_);
  }

  // The stream's bytes, complete after done().
  const std::vector<uint8_t>& bytes() const { return out_; }

 private:
  void propagate_carry() {
    // Walks back from the last written byte: each 0xFF becomes 0 and passes the carry on, and the
    // first other byte takes it.
    for (size_t i = pos_; i-- > 0;) {
      if (out_[i] == 0xFF) {
        out_[i] = 0;
      } else {
        ++out_[i];
        return;
      }
    }
  }

  [[gnu::always_inline]] void renormalise() {
    do {
      put(static_cast<uint8_t>(base_ >> 24));
      base_ <<= 8;
    } while ((length_ <<= 8) < kMinLength);
  }

  [[gnu::always_inline]] void put(uint8_t b) {
    if (pos_ == out_.size()) [[unlikely]]
      grow();
    out_[pos_++] = b;
  }

  // Starts at 4096 bytes and then doubles; resize zero-fills the new bytes, which put() then
  // overwrites.
  [[gnu::noinline]] void grow() { out_.resize(out_.size() < 2048 ? 4096 : out_.size() * 2); }

  // Written bytes are out_[0, pos_); out_ is kept larger while encoding.
  std::vector<uint8_t> out_;
  size_t pos_ = 0;
  uint32_t base_ = 0;
  uint32_t length_ = kMaxLength;
};

}  // namespace las::laz
