/*
 * Codes the extra bytes of each point as bytewise differences from the previous point's bytes,
 * with each byte index in its own layer and its own 256-symbol model. A context picks one of four
 * channels, each with its own models and previous bytes, and switch_channel decides which previous
 * bytes apply when the context changes. init_first must come before encode or decode; it seeds the
 * current channel from the first item.
 */
#include "laz/byte14_codec.hpp"

#include <cstring>

namespace las::laz {
namespace {

void make_channels(std::array<Byte14Channel, 4>& channels, size_t count, bool decoder) {
  for (auto& c : channels) {
    c.models.assign(count, SymbolModel());
    // Only decoders build the lookup tables of the symbol models.
    for (auto& m : c.models) m.create(256, decoder);
    c.last.assign(count, 0);
  }
}

void reset_channel(Byte14Channel& c, const uint8_t* from) {
  for (auto& m : c.models) m.init();
  std::memcpy(c.last.data(), from, c.last.size());
  c.unused = false;
}

// Switches to `context` as the format does: a new channel starts from the
// current last bytes; a channel used before keeps using the current bytes.
uint8_t* switch_channel(std::array<Byte14Channel, 4>& channels, uint32_t& current,
                        uint32_t context) {
  // For a channel used before, the returned buffer is still the previous channel's, so the
  // caller's updates go there while the new channel's models code the bytes.
  uint8_t* last = channels[current].last.data();
  if (current != context) {
    current = context;
    if (channels[current].unused) {
      reset_channel(channels[current], last);
      last = channels[current].last.data();
    }
  }
  return last;
}

}  // namespace

Byte14Encoder::Byte14Encoder(size_t count) : count_(count), layers_(count) {
  make_channels(channels_, count, false);
}

void Byte14Encoder::init_first(const uint8_t* item, uint32_t& context) {
  for (auto& l : layers_) l.init(false);
  for (auto& c : channels_) c.unused = true;
  current_ = context;
  // The first item is not coded; it only seeds the current channel's previous bytes. context must
  // be below 4 because it indexes channels_.
  reset_channel(channels_[current_], item);
}

void Byte14Encoder::encode(const uint8_t* item, uint32_t& context) {
  uint8_t* last = switch_channel(channels_, current_, context);
  Byte14Channel& ch = channels_[current_];
  for (size_t i = 0; i < count_; ++i) {
    // Records whether the layer ever differs from the previous byte.
    layers_[i].changed |= item[i] != last[i];
    // The difference wraps modulo 256, e.g. 3 after 250 is coded as 9.
    layers_[i].enc.encode_symbol(ch.models[i], static_cast<uint8_t>(item[i] - last[i]));
    last[i] = item[i];
  }
}

void Byte14Encoder::finish() {
  for (auto& l : layers_) l.finish();
}

void Byte14Encoder::append_sizes(std::vector<uint8_t>& out) const {
  for (const auto& l : layers_) l.append_size(out);
}

void Byte14Encoder::append_layers(std::vector<uint8_t>& out) const {
  for (const auto& l : layers_) l.append_bytes(out);
}

Byte14Decoder::Byte14Decoder(size_t count) : count_(count), layers_(count) {
  make_channels(channels_, count, true);
}

void Byte14Decoder::init_first(const uint8_t* item, uint32_t& context, const uint8_t* data,
                               const uint32_t* sizes) {
  for (size_t i = 0; i < count_; ++i) {
    // Layer i's bytes follow layer i-1's in data, with sizes[i] bytes each.
    layers_[i].init(data, sizes[i]);
    data += sizes[i];
  }
  for (auto& c : channels_) c.unused = true;
  current_ = context;
  reset_channel(channels_[current_], item);
}

void Byte14Decoder::decode(uint8_t* item, uint32_t& context) {
  uint8_t* last = switch_channel(channels_, current_, context);
  Byte14Channel& ch = channels_[current_];
  for (size_t i = 0; i < count_; ++i) {
    // A layer not flagged as changed is not decoded; its byte repeats the previous value.
    if (layers_[i].changed) {
      last[i] = static_cast<uint8_t>(last[i] + layers_[i].dec.decode_symbol(ch.models[i]));
    }
    item[i] = last[i];
  }
}

bool Byte14Decoder::failed() const {
  for (const auto& l : layers_) {
    if (l.failed()) return true;
  }
  return false;
}

}  // namespace las::laz
