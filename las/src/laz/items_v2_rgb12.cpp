/*
 * Codes RGB as six bytes against the previous colour. A 7-bit mask says which bytes changed and
 * whether the colour is not gray. Red bytes are sent as plain differences. Each green and blue
 * byte is predicted from its last value plus the change of red, or the average change of red and
 * green, clamped to 0..255. All residuals are modulo 256, with one model per byte.
 */
#include "laz/items_v2_rgb12.hpp"

#include "byte_io.hpp"

namespace las::laz {

Rgb12Context::Rgb12Context(bool decoder)
    : byte_used_(128, decoder), diff_{SymbolModel(256, decoder), SymbolModel(256, decoder),
                                      SymbolModel(256, decoder), SymbolModel(256, decoder),
                                      SymbolModel(256, decoder), SymbolModel(256, decoder)} {}

void Rgb12Context::init(const uint8_t* first) {
  if (models_reset_.needed()) {
    byte_used_.init();
    for (auto& m : diff_) m.init();
  }
  for (int i = 0; i < 3; ++i) last_[i] = bytes::load<uint16_t>(first + 2 * i);
}

void Rgb12Decoder::read(PointwiseDecoder& dec, uint8_t* item) {
  const uint32_t sym = dec.decode_symbol(byte_used_);
  const uint16_t* last = last_;
  uint16_t c[3];
  auto add = [](uint32_t corr, int32_t base) {
    return static_cast<uint16_t>((corr + base) & 0xFF);
  };
  c[0] = (sym & 1) ? add(dec.decode_symbol(diff_[0]), last[0] & 0xFF) : (last[0] & 0xFF);
  c[0] |= (sym & 2) ? add(dec.decode_symbol(diff_[1]), last[0] >> 8) << 8 : (last[0] & 0xFF00);
  // Bit 6 clear means the colour is gray, so green and blue copy red and nothing more is read.
  if (sym & 64) {
    int32_t diff = (c[0] & 0xFF) - (last[0] & 0xFF);
    c[1] = (sym & 4) ? add(dec.decode_symbol(diff_[2]), clamp_u8(diff + (last[1] & 0xFF)))
                     : (last[1] & 0xFF);
    if (sym & 16) {
      // The average truncates toward zero on both sides, so (3 + -4) / 2 is 0.
      diff = (diff + ((c[1] & 0xFF) - (last[1] & 0xFF))) / 2;
      c[2] = add(dec.decode_symbol(diff_[4]), clamp_u8(diff + (last[2] & 0xFF)));
    } else {
      c[2] = last[2] & 0xFF;
    }
    diff = (c[0] >> 8) - (last[0] >> 8);
    c[1] |= (sym & 8) ? add(dec.decode_symbol(diff_[3]), clamp_u8(diff + (last[1] >> 8))) << 8
                      : (last[1] & 0xFF00);
    if (sym & 32) {
      diff = (diff + ((c[1] >> 8) - (last[1] >> 8))) / 2;
      c[2] |= add(dec.decode_symbol(diff_[5]), clamp_u8(diff + (last[2] >> 8))) << 8;
    } else {
      c[2] |= last[2] & 0xFF00;
    }
  } else {
    c[1] = c[2] = c[0];
  }
  for (int i = 0; i < 3; ++i) {
    last_[i] = c[i];
    bytes::store<uint16_t>(item + 2 * i, c[i]);
  }
}

void Rgb12Encoder::write(ArithmeticEncoder& enc, const uint8_t* item) {
  uint16_t c[3];
  for (int i = 0; i < 3; ++i) c[i] = bytes::load<uint16_t>(item + 2 * i);
  const uint16_t* last = last_;
  uint32_t sym = ((last[0] & 0x00FF) != (c[0] & 0x00FF)) << 0;
  sym |= ((last[0] & 0xFF00) != (c[0] & 0xFF00)) << 1;
  sym |= ((last[1] & 0x00FF) != (c[1] & 0x00FF)) << 2;
  sym |= ((last[1] & 0xFF00) != (c[1] & 0xFF00)) << 3;
  sym |= ((last[2] & 0x00FF) != (c[2] & 0x00FF)) << 4;
  sym |= ((last[2] & 0xFF00) != (c[2] & 0xFF00)) << 5;
  // Bits 2 to 5 are still set for a gray colour but are then not coded, and the decoder uses them
  // only under bit 6.
  sym |= (c[0] != c[1] || c[0] != c[2]) << 6;
  enc.encode_symbol(byte_used_, sym);
  auto fold = [](int32_t v) { return static_cast<uint32_t>(v) & 0xFF; };
  // A red byte that did not change leaves its difference at 0, as in the decoder, which subtracts
  // equal bytes.
  int32_t diff_l = 0, diff_h = 0;
  if (sym & 1) {
    diff_l = (c[0] & 0xFF) - (last[0] & 0xFF);
    enc.encode_symbol(diff_[0], fold(diff_l));
  }
  if (sym & 2) {
    diff_h = (c[0] >> 8) - (last[0] >> 8);
    enc.encode_symbol(diff_[1], fold(diff_h));
  }
  if (sym & 64) {
    if (sym & 4) {
      // Suppose red low goes from 100 to 110 and green low was 200, so the prediction is 210. A
      // green of 205 sends 251, and the decoder gets (251 + 210) & 0xFF = 205.
      enc.encode_symbol(diff_[2], fold((c[1] & 0xFF) - clamp_u8(diff_l + (last[1] & 0xFF))));
    }
    if (sym & 16) {
      diff_l = (diff_l + (c[1] & 0xFF) - (last[1] & 0xFF)) / 2;
      enc.encode_symbol(diff_[4], fold((c[2] & 0xFF) - clamp_u8(diff_l + (last[2] & 0xFF))));
    }
    if (sym & 8) {
      enc.encode_symbol(diff_[3], fold((c[1] >> 8) - clamp_u8(diff_h + (last[1] >> 8))));
    }
    if (sym & 32) {
      diff_h = (diff_h + (c[1] >> 8) - (last[1] >> 8)) / 2;
      enc.encode_symbol(diff_[5], fold((c[2] >> 8) - clamp_u8(diff_h + (last[2] >> 8))));
    }
  }
  for (int i = 0; i < 3; ++i) last_[i] = c[i];
}

}  // namespace las::laz
