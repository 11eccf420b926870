/*
 * Codes each Wavepacket13 record against the previous one: the descriptor index byte as a plain
 * symbol, the 64-bit data offset as one of four cases, then the packet size, return point and
 * x/y/z parameters, each predicted from the last record's value. Wavepacket13Context holds the
 * models and the 28-byte last record that both sides share. Decoder and encoder must walk these
 * fields in the same order and update last_ and the offset state identically. init must run with
 * the chunk's first record before any read or write.
 */
#include "laz/items_v2_wavepacket13.hpp"

#include <cstring>

#include "byte_io.hpp"

namespace las::laz {
namespace {

// Offsets inside the 28 bytes after the descriptor index.
constexpr size_t kOffset = 0, kSize = 8, kReturnPoint = 12, kX = 16, kY = 20, kZ = 24;

}  // namespace

Wavepacket13Context::Wavepacket13Context(bool decoder)
    : packet_index_(256, decoder),
      offset_diff_{SymbolModel(4, decoder), SymbolModel(4, decoder), SymbolModel(4, decoder),
                   SymbolModel(4, decoder)},
      ic_offset_diff_(32, 1, decoder),
      ic_packet_size_(32, 1, decoder),
      ic_return_point_(32, 1, decoder),
      ic_xyz_(32, 3, decoder) {}

// The running offset state is cleared on every init; the models are reset only when models_reset_
// reports it is needed.
void Wavepacket13Context::init(const uint8_t* first) {
  last_diff_32_ = 0;
  sym_last_offset_diff_ = 0;
  if (models_reset_.needed()) {
    packet_index_.init();
    for (auto& m : offset_diff_) m.init();
    ic_offset_diff_.init();
    ic_packet_size_.init();
    ic_return_point_.init();
    ic_xyz_.init();
  }
  // Byte 0, the descriptor index, is skipped because it is never predicted from the last record.
  std::memcpy(last_, first + 1, 28);
}

void Wavepacket13Decoder::read(PointwiseDecoder& dec, uint8_t* item) {
  item[0] = static_cast<uint8_t>(dec.decode_symbol(packet_index_));
  uint8_t* cur = item + 1;
  // The previous record's case picks which of the four offset models codes this one, so both sides
  // must store the new case here.
  sym_last_offset_diff_ = dec.decode_symbol(offset_diff_[sym_last_offset_diff_]);
  const uint64_t last_offset = bytes::load<uint64_t>(last_ + kOffset);
  const uint32_t last_size = bytes::load<uint32_t>(last_ + kSize);
  uint64_t offset;
  if (sym_last_offset_diff_ == 0) {
    offset = last_offset;
  } else if (sym_last_offset_diff_ == 1) {
    // Case 1 covers packets stored back to back: a last offset of 1000 with size 200 predicts
    // 1200.
    offset = last_offset + last_size;
  } else if (sym_last_offset_diff_ == 2) {
    // Only case 2 updates last_diff_32_, which then predicts the next case-2 difference.
    last_diff_32_ = ic_offset_diff_.decompress(dec, last_diff_32_, 0);
    offset = last_offset + static_cast<uint64_t>(static_cast<int64_t>(last_diff_32_));
  } else {
    offset = dec.read_int64();
  }
  bytes::store<uint64_t>(cur + kOffset, offset);
  bytes::store<int32_t>(cur + kSize,
                        ic_packet_size_.decompress(dec, static_cast<int32_t>(last_size), 0));
  bytes::store<int32_t>(
      cur + kReturnPoint,
      ic_return_point_.decompress(dec, bytes::load<int32_t>(last_ + kReturnPoint), 0));
  // One compressor codes x, y and z, told apart by contexts 0, 1 and 2.
  bytes::store<int32_t>(cur + kX, ic_xyz_.decompress(dec, bytes::load<int32_t>(last_ + kX), 0));
  bytes::store<int32_t>(cur + kY, ic_xyz_.decompress(dec, bytes::load<int32_t>(last_ + kY), 1));
  bytes::store<int32_t>(cur + kZ, ic_xyz_.decompress(dec, bytes::load<int32_t>(last_ + kZ), 2));
  std::memcpy(last_, cur, 28);
}

void Wavepacket13Encoder::write(ArithmeticEncoder& enc, const uint8_t* item) {
  enc.encode_symbol(packet_index_, item[0]);
  const uint8_t* cur = item + 1;
  const uint64_t offset = bytes::load<uint64_t>(cur + kOffset);
  const uint32_t last_size = bytes::load<uint32_t>(last_ + kSize);
  // The subtraction wraps in unsigned arithmetic; cases 0 to 2 apply only when the difference
  // survives the round trip through int32.
  const auto diff64 = static_cast<int64_t>(offset - bytes::load<uint64_t>(last_ + kOffset));
  const auto diff32 = static_cast<int32_t>(diff64);
  if (diff64 == diff32) {
    // Zero is tested before the size match, so with a last size of 0 an unchanged offset still
    // codes as case 0.
    if (diff32 == 0) {
      enc.encode_symbol(offset_diff_[sym_last_offset_diff_], 0);
      sym_last_offset_diff_ = 0;
    } else if (diff32 == static_cast<int32_t>(last_size)) {
      enc.encode_symbol(offset_diff_[sym_last_offset_diff_], 1);
      sym_last_offset_diff_ = 1;
    } else {
      enc.encode_symbol(offset_diff_[sym_last_offset_diff_], 2);
      sym_last_offset_diff_ = 2;
      ic_offset_diff_.compress(enc, last_diff_32_, diff32, 0);
      last_diff_32_ = diff32;
    }
  } else {
    enc.encode_symbol(offset_diff_[sym_last_offset_diff_], 3);
    sym_last_offset_diff_ = 3;
    // Offsets more than a 32-bit step away are written raw as 64 bits.
    enc.write_int64(offset);
  }
  ic_packet_size_.compress(enc, static_cast<int32_t>(last_size), bytes::load<int32_t>(cur + kSize),
                           0);
  ic_return_point_.compress(enc, bytes::load<int32_t>(last_ + kReturnPoint),
                            bytes::load<int32_t>(cur + kReturnPoint), 0);
  ic_xyz_.compress(enc, bytes::load<int32_t>(last_ + kX), bytes::load<int32_t>(cur + kX), 0);
  ic_xyz_.compress(enc, bytes::load<int32_t>(last_ + kY), bytes::load<int32_t>(cur + kY), 1);
  ic_xyz_.compress(enc, bytes::load<int32_t>(last_ + kZ), bytes::load<int32_t>(cur + kZ), 2);
  std::memcpy(last_, cur, 28);
}

}  // namespace las::laz
