/*
 * Decodes 29-byte wavepacket items from one arithmetic-coded layer, keeping four model sets
 * selected by the caller's context value. init_first opens the layer and seeds the starting set
 * from the first item. decode then predicts each field from the set's last item and stores the
 * result back as the new last item.
 */
#include "laz/wavepacket14_decoder.hpp"

#include <cstring>

#include "byte_io.hpp"

namespace las::laz {

// Resets every model of the set and seeds its last item, so the set's first decoded item is
// predicted from `from`.
void Wavepacket14Decoder::init_channel(uint32_t channel, const uint8_t* from) {
  Wavepacket14Channel& c = channels_[channel];
  c.packet_index.init();
  for (auto& m : c.offset_diff) m.init();
  c.ic_offset_diff.init();
  c.ic_packet_size.init();
  c.ic_return_point.init();
  c.ic_xyz.init();
  c.last_offset_symbol = 0;
  c.last_diff_32 = 0;
  std::memcpy(c.last.data(), from, c.last.size());
  c.unused = false;
}

void Wavepacket14Decoder::init_first(const uint8_t* item, uint32_t& context, const uint8_t* data,
                                     const uint32_t* sizes) {
  layer_.init(data, sizes[0]);
  // Marks every set unused, so a later switch to any other context reseeds that set instead of
  // keeping stale state.
  for (auto& c : channels_) c.unused = true;
  current_ = context;
  init_channel(current_, item);
}

void Wavepacket14Decoder::decode(uint8_t* item, uint32_t& context) {
  uint8_t* last = channels_[current_].last.data();
  if (current_ != context) {
    current_ = context;
    if (channels_[current_].unused) {
      // A set entered for the first time starts from the previous set's last item, which was
      // captured before current_ changed.
      init_channel(current_, last);
      last = channels_[current_].last.data();
    }
  }
  // An unchanged layer means every item repeats the previous one.
  if (!layer_.changed) {
    std::memcpy(item, last, 29);
    return;
  }
  Wavepacket14Channel& c = channels_[current_];
  ArithmeticDecoder<MemoryInput>& dec = layer_.dec;
  item[0] = static_cast<uint8_t>(dec.decode_symbol(c.packet_index));
  const auto last_offset = bytes::load<uint64_t>(last + 1);
  const auto last_size = bytes::load<int32_t>(last + 9);
  // The model for this symbol is picked by the previous symbol. Symbol 1 adds the previous size,
  // so last offset 1000 and size 200 give 1200.
  c.last_offset_symbol = dec.decode_symbol(c.offset_diff[c.last_offset_symbol]);
  uint64_t offset;
  switch (c.last_offset_symbol) {
    case 0:
      offset = last_offset;
      break;
    case 1:
      offset = last_offset + static_cast<uint32_t>(last_size);
      break;
    case 2:
      // The new difference is predicted from the previous one and kept for the next item.
      c.last_diff_32 = c.ic_offset_diff.decompress(dec, c.last_diff_32, 0);
      offset = last_offset + static_cast<uint64_t>(int64_t{c.last_diff_32});
      break;
    default:
      offset = dec.read_int64();
  }
  bytes::store(item + 1, offset);
  bytes::store(item + 9, c.ic_packet_size.decompress(dec, last_size, 0));
  bytes::store(item + 13, c.ic_return_point.decompress(dec, bytes::load<int32_t>(last + 13), 0));
  bytes::store(item + 17, c.ic_xyz.decompress(dec, bytes::load<int32_t>(last + 17), 0));
  bytes::store(item + 21, c.ic_xyz.decompress(dec, bytes::load<int32_t>(last + 21), 1));
  bytes::store(item + 25, c.ic_xyz.decompress(dec, bytes::load<int32_t>(last + 25), 2));
  std::memcpy(last, item, 29);
}

}  // namespace las::laz
