/*
 * Compresses and restores the 16-bit red, green, blue and optional near-infrared values of a LAS
 * 1.4 point, keeping separate models and a last colour for each of four scanner channels. RGB and
 * NIR go into two arithmetic-coded layers. For each record, a symbol says which bytes changed,
 * then byte residuals follow, with green and blue predicted from red's change. init_first comes
 * first in a chunk, then one encode or decode per record with the record's channel as context; the
 * encoder then calls finish before append_sizes and append_layers.
 */
#include "laz/rgb14_codec.hpp"

#include "byte_io.hpp"

namespace las::laz {
namespace {

using Color = std::array<uint16_t, 4>;

// Keeps each prediction inside the byte range 0 to 255.
uint32_t clamp8(int32_t v) {
  return v < 0 ? 0u : (v > 255 ? 255u : static_cast<uint32_t>(v));
}
int32_t lo(uint16_t v) {
  return v & 0xFF;
}
int32_t hi(uint16_t v) {
  return v >> 8;
}

// Without NIR, only six bytes are read and the NIR slot is 0.
Color load_color(const uint8_t* item, bool nir) {
  return {bytes::load<uint16_t>(item), bytes::load<uint16_t>(item + 2),
          bytes::load<uint16_t>(item + 4), nir ? bytes::load<uint16_t>(item + 6) : uint16_t{0}};
}

// Which bytes differ from the last colour (bits 0-5), and whether green or
// blue differ from red at all (bit 6).
uint32_t rgb_symbol(const Color& c, const Color& last) {
  // Example: with last red 0x1200 and c = {0x1234, 0x1234, 0x1234}, bits 0, 2 and 4 are set and
  // bit 6 is clear, so sym = 21. With bit 6 clear, only red's bytes are coded and the decoder
  // copies red into green and blue.
  uint32_t sym = 0;
  sym |= (lo(c[0]) != lo(last[0])) << 0;
  sym |= (hi(c[0]) != hi(last[0])) << 1;
  sym |= (lo(c[1]) != lo(last[1])) << 2;
  sym |= (hi(c[1]) != hi(last[1])) << 3;
  sym |= (lo(c[2]) != lo(last[2])) << 4;
  sym |= (hi(c[2]) != hi(last[2])) << 5;
  sym |= (c[1] != c[0] || c[2] != c[0]) << 6;
  return sym;
}

// Restores every model of the channel and marks the channel used, with from as the colour it
// compares against next.
void reset_channel(Rgb14Channel& ch, const Color& from) {
  ch.rgb_used.init();
  for (auto& m : ch.rgb_diff) m.init();
  ch.nir_used.init();
  for (auto& m : ch.nir_diff) m.init();
  ch.last = from;
  ch.unused = false;
}

}  // namespace

// ---------------------------------------------------------------- encoder

Rgb14Encoder::Rgb14Encoder(bool nir)
    : nir_(nir),
      channels_{Rgb14Channel(false), Rgb14Channel(false), Rgb14Channel(false),
                Rgb14Channel(false)} {}

void Rgb14Encoder::init_channel(uint32_t channel, const Color& from) {
  reset_channel(channels_[channel], from);
}

void Rgb14Encoder::init_first(const uint8_t* item, uint32_t& context) {
  rgb_.init(false);
  nir_layer_.init(false);
  // Marks all channels unused, so each one is reset the first time it is met in this chunk.
  for (auto& c : channels_) c.unused = true;
  current_ = context;
  init_channel(current_, load_color(item, nir_));
}

void Rgb14Encoder::encode(const uint8_t* item, uint32_t& context) {
  // A switch to a channel that was used before keeps comparing with the
  // previous channel's last colour: that is how the format defines it.
  Color* last = &channels_[current_].last;
  // Switching to an unused channel resets that channel from the outgoing channel's colour and
  // moves the comparison to it.
  if (current_ != context) {
    current_ = context;
    if (channels_[current_].unused) {
      init_channel(current_, *last);
      last = &channels_[current_].last;
    }
  }
  Rgb14Channel& ch = channels_[current_];
  const Color c = load_color(item, nir_);
  const Color& l = *last;

  ArithmeticEncoder& enc = rgb_.enc;
  // changed stays false while every colour equals its predecessor, and the decoder then reads no
  // RGB symbols at all.
  rgb_.changed |= c[0] != l[0] || c[1] != l[1] || c[2] != l[2];
  const uint32_t sym = rgb_symbol(c, l);
  enc.encode_symbol(ch.rgb_used, sym);
  // Residuals are taken modulo 256, so the decoder recovers the byte by adding the residual back
  // and masking.
  if (sym & (1 << 0)) enc.encode_symbol(ch.rgb_diff[0], (lo(c[0]) - lo(l[0])) & 0xFF);
  if (sym & (1 << 1)) enc.encode_symbol(ch.rgb_diff[1], (hi(c[0]) - hi(l[0])) & 0xFF);
  if (sym & (1 << 6)) {
    int32_t diff = lo(c[0]) - lo(l[0]);
    if (sym & (1 << 2)) {
      // Green's low byte is predicted as last green plus red's change, clamped. For example, red's
      // low byte going from 100 to 110 with last green 250 predicts 255, so an actual value of 3
      // is sent as (3 - 255) & 0xFF = 4.
      enc.encode_symbol(ch.rgb_diff[2],
                        (lo(c[1]) - static_cast<int32_t>(clamp8(diff + lo(l[1])))) & 0xFF);
    }
    if (sym & (1 << 4)) {
      // Blue is predicted from the mean of red's and green's changes, and the division truncates
      // toward zero.
      diff = (diff + (lo(c[1]) - lo(l[1]))) / 2;
      enc.encode_symbol(ch.rgb_diff[4],
                        (lo(c[2]) - static_cast<int32_t>(clamp8(diff + lo(l[2])))) & 0xFF);
    }
    // The high bytes repeat the same prediction using the high-byte changes.
    diff = hi(c[0]) - hi(l[0]);
    if (sym & (1 << 3)) {
      enc.encode_symbol(ch.rgb_diff[3],
                        (hi(c[1]) - static_cast<int32_t>(clamp8(diff + hi(l[1])))) & 0xFF);
    }
    if (sym & (1 << 5)) {
      diff = (diff + (hi(c[1]) - hi(l[1]))) / 2;
      enc.encode_symbol(ch.rgb_diff[5],
                        (hi(c[2]) - static_cast<int32_t>(clamp8(diff + hi(l[2])))) & 0xFF);
    }
  }
  // NIR goes into its own layer, with no prediction from the colours.
  if (nir_) {
    ArithmeticEncoder& ne = nir_layer_.enc;
    nir_layer_.changed |= c[3] != l[3];
    const uint32_t nsym = (lo(c[3]) != lo(l[3])) | ((hi(c[3]) != hi(l[3])) << 1);
    ne.encode_symbol(ch.nir_used, nsym);
    if (nsym & 1) ne.encode_symbol(ch.nir_diff[0], (lo(c[3]) - lo(l[3])) & 0xFF);
    if (nsym & 2) ne.encode_symbol(ch.nir_diff[1], (hi(c[3]) - hi(l[3])) & 0xFF);
  }
  *last = c;
}

void Rgb14Encoder::finish() {
  rgb_.finish();
  nir_layer_.finish();
}

// Sizes and layer bytes are appended in the same order, RGB then NIR, with NIR only when it is
// enabled; the decoder's sizes array follows this order.
void Rgb14Encoder::append_sizes(std::vector<uint8_t>& out) const {
  rgb_.append_size(out);
  if (nir_) nir_layer_.append_size(out);
}

void Rgb14Encoder::append_layers(std::vector<uint8_t>& out) const {
  rgb_.append_bytes(out);
  if (nir_) nir_layer_.append_bytes(out);
}

// ---------------------------------------------------------------- decoder

Rgb14Decoder::Rgb14Decoder(bool nir)
    : nir_(nir),
      channels_{Rgb14Channel(true), Rgb14Channel(true), Rgb14Channel(true), Rgb14Channel(true)} {}

void Rgb14Decoder::init_channel(uint32_t channel, const Color& from) {
  reset_channel(channels_[channel], from);
}

void Rgb14Decoder::init_first(const uint8_t* item, uint32_t& context, const uint8_t* data,
                              const uint32_t* sizes) {
  rgb_.init(data, sizes[0]);
  // The NIR layer is first set empty so it has a defined state when NIR is off. With NIR on, its
  // bytes start right after the sizes[0] bytes of the RGB layer.
  nir_layer_.init(nullptr, 0);
  if (nir_) nir_layer_.init(data + sizes[0], sizes[1]);
  for (auto& c : channels_) c.unused = true;
  current_ = context;
  init_channel(current_, load_color(item, nir_));
}

void Rgb14Decoder::decode(uint8_t* item, uint32_t& context) {
  Color* last = &channels_[current_].last;
  if (current_ != context) {
    current_ = context;
    if (channels_[current_].unused) {
      init_channel(current_, *last);
      last = &channels_[current_].last;
    }
  }
  Rgb14Channel& ch = channels_[current_];
  Color& l = *last;
  Color c = l;
  // If the RGB layer never changed in this chunk, every record keeps the last colour and no
  // symbols are read.
  if (rgb_.changed) {
    ArithmeticDecoder<MemoryInput>& dec = rgb_.dec;
    const uint32_t sym = dec.decode_symbol(ch.rgb_used);
    uint32_t r = sym & (1 << 0) ? (dec.decode_symbol(ch.rgb_diff[0]) + lo(l[0])) & 0xFF
                                : static_cast<uint32_t>(lo(l[0]));
    r |= (sym & (1 << 1) ? (dec.decode_symbol(ch.rgb_diff[1]) + hi(l[0])) & 0xFF
                         : static_cast<uint32_t>(hi(l[0])))
         << 8;
    c[0] = static_cast<uint16_t>(r);
    if (sym & (1 << 6)) {
      int32_t diff = lo(c[0]) - lo(l[0]);
      // Decoding mirrors the encoder's prediction by adding the residual to the same clamped
      // guess, for example (4 + 255) & 0xFF = 3.
      uint32_t g = sym & (1 << 2)
                       ? (dec.decode_symbol(ch.rgb_diff[2]) + clamp8(diff + lo(l[1]))) & 0xFF
                       : static_cast<uint32_t>(lo(l[1]));
      uint32_t b;
      if (sym & (1 << 4)) {
        const uint32_t corr = dec.decode_symbol(ch.rgb_diff[4]);
        // The averaged change uses the decoded green byte, just as the encoder used the real one.
        diff = (diff + (static_cast<int32_t>(g) - lo(l[1]))) / 2;
        b = (corr + clamp8(diff + lo(l[2]))) & 0xFF;
      } else {
        b = static_cast<uint32_t>(lo(l[2]));
      }
      diff = hi(c[0]) - hi(l[0]);
      uint32_t gh;
      if (sym & (1 << 3)) {
        gh = (dec.decode_symbol(ch.rgb_diff[3]) + clamp8(diff + hi(l[1]))) & 0xFF;
      } else {
        gh = static_cast<uint32_t>(hi(l[1]));
      }
      uint32_t bh;
      if (sym & (1 << 5)) {
        const uint32_t corr = dec.decode_symbol(ch.rgb_diff[5]);
        diff = (diff + (static_cast<int32_t>(gh) - hi(l[1]))) / 2;
        bh = (corr + clamp8(diff + hi(l[2]))) & 0xFF;
      } else {
        bh = static_cast<uint32_t>(hi(l[2]));
      }
      c[1] = static_cast<uint16_t>(g | (gh << 8));
      c[2] = static_cast<uint16_t>(b | (bh << 8));
    } else {
      c[1] = c[0];
      c[2] = c[0];
    }
    // Writing through l updates the colour that the next record compares against.
    l[0] = c[0];
    l[1] = c[1];
    l[2] = c[2];
  }
  if (nir_ && nir_layer_.changed) {
    ArithmeticDecoder<MemoryInput>& dec = nir_layer_.dec;
    const uint32_t nsym = dec.decode_symbol(ch.nir_used);
    uint32_t v = nsym & 1 ? (dec.decode_symbol(ch.nir_diff[0]) + lo(l[3])) & 0xFF
                          : static_cast<uint32_t>(lo(l[3]));
    v |= (nsym & 2 ? (dec.decode_symbol(ch.nir_diff[1]) + hi(l[3])) & 0xFF
                   : static_cast<uint32_t>(hi(l[3])))
         << 8;
    c[3] = static_cast<uint16_t>(v);
    l[3] = c[3];
  }
  // Only the first six or eight bytes of the item are written, depending on whether NIR is
  // enabled.
  bytes::store(item, c[0]);
  bytes::store(item + 2, c[1]);
  bytes::store(item + 4, c[2]);
  if (nir_) bytes::store(item + 6, c[3]);
}

}  // namespace las::laz
