/*
 * Codes the 20-byte legacy point against the previous one. A 6-bit mask says which of the bits
 * byte, intensity, classification, scan angle, user data and point source changed, and those
 * fields are coded with models picked by earlier values. X and Y are then sent as differences
 * predicted by x_median_ and y_median_, and Z against the last height of its level. The return
 * pair from the bits byte picks the context m and level l, and each coordinate's context uses bit
 * lengths of residuals coded before it, so the field order must match on both sides.
 */
#include "laz/items_v2_point10.hpp"

#include <cstring>

#include "byte_io.hpp"

namespace las::laz {
namespace {

// Context of a return r of n returns. Files that number returns from 0, or
// swap r and n, get contexts of their own.
constexpr uint8_t kReturnMap[8][8] = {
    {15, 14, 13, 12, 11, 10, 9, 8},  {14, 0, 1, 3, 6, 10, 10, 9},
    {13, 1, 2, 4, 7, 11, 11, 10},    {12, 3, 4, 5, 8, 12, 12, 11},
    {11, 6, 7, 8, 9, 13, 13, 12},    {10, 10, 11, 12, 13, 14, 14, 13},
    {9, 10, 11, 12, 13, 14, 15, 14}, {8, 9, 10, 11, 12, 13, 14, 15}};

// Distance of r from the last return n (the height history slot).
constexpr uint8_t kReturnLevel[8][8] = {{0, 1, 2, 3, 4, 5, 6, 7}, {1, 0, 1, 2, 3, 4, 5, 6},
                                        {2, 1, 0, 1, 2, 3, 4, 5}, {3, 2, 1, 0, 1, 2, 3, 4},
                                        {4, 3, 2, 1, 0, 1, 2, 3}, {5, 4, 3, 2, 1, 0, 1, 2},
                                        {6, 5, 4, 3, 2, 1, 0, 1}, {7, 6, 5, 4, 3, 2, 1, 0}};

// Byte offsets of the fields in the 20-byte record: X, Y and Z as i32, intensity as u16, four
// single bytes, then point source as u16.
constexpr size_t kX = 0, kY = 4, kZ = 8, kIntensity = 12, kBits = 14, kClass = 15, kAngle = 16,
                 kUser = 17, kSource = 18;

// Clears the low bit so bit-length contexts step by two, leaving the low bit for the n == 1 flag;
// k = 7 gives 6, or 7 when n is 1.
uint32_t even(uint32_t k) {
  return k & ~1u;
}

}  // namespace

// The context counts fit the sums used below: dx needs 2 (n == 1), dy up to 1 + 20 so 22, and z up
// to 1 + 18 so 20.
Point10Context::Point10Context(bool decoder)
    : decoder_(decoder),
      changed_values_(64, decoder),
      ic_intensity_(16, 4, decoder),
      scan_angle_rank_{SymbolModel(256, decoder), SymbolModel(256, decoder)},
      ic_point_source_id_(16, 1, decoder),
      ic_dx_(32, 2, decoder),
      ic_dy_(32, 22, decoder),
      ic_z_(32, 20, decoder) {}

void Point10Context::init(const uint8_t* first) {
  for (int i = 0; i < 16; ++i) {
    x_median_[i].init();
    y_median_[i].init();
    last_intensity_[i] = 0;
    // Sixteen passes clear each of the eight height slots twice.
    last_height_[i / 2] = 0;
  }
  if (models_reset_.needed()) {
    changed_values_.init();
    ic_intensity_.init();
    scan_angle_rank_[0].init();
    scan_angle_rank_[1].init();
    ic_point_source_id_.init();
    for (int i = 0; i < 256; ++i) {
      bit_byte_[i].reset();
      classification_[i].reset();
      user_data_[i].reset();
    }
    ic_dx_.init();
    ic_dy_.init();
    ic_z_.init();
  }
  std::memcpy(last_, first, 20);
  // The intensity history starts from zero, not from the first point.
  last_[kIntensity] = last_[kIntensity + 1] = 0;
}

void Point10Decoder::read(PointwiseDecoder& dec, uint8_t* item) {
  const uint32_t changed = dec.decode_symbol(changed_values_);
  uint32_t r, n, m, l;
  if (changed != 0) {
    // The bits byte comes first, modelled by its previous value, since r, n, m and l all depend on
    // it.
    if (changed & 32)
      last_[kBits] = static_cast<uint8_t>(dec.decode_symbol(bit_byte_[last_[kBits]].get(true)));
    r = last_[kBits] & 7;
    n = (last_[kBits] >> 3) & 7;
    m = kReturnMap[n][r];
    l = kReturnLevel[n][r];
    if (changed & 16) {
      const auto v =
          static_cast<uint16_t>(ic_intensity_.decompress(dec, last_intensity_[m], m < 3 ? m : 3));
      bytes::store<uint16_t>(last_ + kIntensity, v);
      last_intensity_[m] = v;
    } else {
      bytes::store<uint16_t>(last_ + kIntensity, last_intensity_[m]);
    }
    if (changed & 8) {
      last_[kClass] =
          static_cast<uint8_t>(dec.decode_symbol(classification_[last_[kClass]].get(true)));
    }
    if (changed & 4) {
      // The angle is a difference modulo 256, and its model is chosen by bit 6 of the new bits
      // byte.
      const uint32_t v = dec.decode_symbol(scan_angle_rank_[(last_[kBits] >> 6) & 1]);
      last_[kAngle] = static_cast<uint8_t>(v + last_[kAngle]);
    }
    if (changed & 2) {
      last_[kUser] = static_cast<uint8_t>(dec.decode_symbol(user_data_[last_[kUser]].get(true)));
    }
    if (changed & 1) {
      const auto v = static_cast<uint16_t>(
          ic_point_source_id_.decompress(dec, bytes::load<uint16_t>(last_ + kSource), 0));
      bytes::store<uint16_t>(last_ + kSource, v);
    }
  } else {
    r = last_[kBits] & 7;
    n = (last_[kBits] >> 3) & 7;
    m = kReturnMap[n][r];
    l = kReturnLevel[n][r];
  }

  // The dx residual's bit length steers the dy context, and the average of both steers the z
  // context. A dx k of 7 and a dy k of 12 give k 9, which evens to 8, so the context is 8, or 9
  // when n is 1.
  int32_t diff = ic_dx_.decompress(dec, x_median_[m].get(), n == 1);
  const int32_t x = wrap_add(bytes::load<int32_t>(last_ + kX), diff);
  bytes::store<int32_t>(last_ + kX, x);
  x_median_[m].add(diff);

  uint32_t k = ic_dx_.k();
  diff = ic_dy_.decompress(dec, y_median_[m].get(), (n == 1) + (k < 20 ? even(k) : 20));
  const int32_t y = wrap_add(bytes::load<int32_t>(last_ + kY), diff);
  bytes::store<int32_t>(last_ + kY, y);
  y_median_[m].add(diff);

  k = (ic_dx_.k() + ic_dy_.k()) / 2;
  // Z is coded absolutely, predicted by the last height at this return level rather than as a
  // difference.
  const int32_t z = ic_z_.decompress(dec, last_height_[l], (n == 1) + (k < 18 ? even(k) : 18));
  bytes::store<int32_t>(last_ + kZ, z);
  last_height_[l] = z;

  // Field by field: one wide copy of the freshly stored fields would stall on
  // store forwarding.
  bytes::store<int32_t>(item + kX, x);
  bytes::store<int32_t>(item + kY, y);
  bytes::store<int32_t>(item + kZ, z);
  bytes::store<uint16_t>(item + kIntensity, bytes::load<uint16_t>(last_ + kIntensity));
  item[kBits] = last_[kBits];
  item[kClass] = last_[kClass];
  item[kAngle] = last_[kAngle];
  item[kUser] = last_[kUser];
  bytes::store<uint16_t>(item + kSource, bytes::load<uint16_t>(last_ + kSource));
}

void Point10Encoder::write(ArithmeticEncoder& enc, const uint8_t* item) {
  const uint32_t r = item[kBits] & 7;
  const uint32_t n = (item[kBits] >> 3) & 7;
  const uint32_t m = kReturnMap[n][r];
  const uint32_t l = kReturnLevel[n][r];
  const uint16_t intensity = bytes::load<uint16_t>(item + kIntensity);
  const uint16_t source = bytes::load<uint16_t>(item + kSource);
  // Each bit compares with what the decoder will hold. Intensity is compared with
  // last_intensity_[m] for the new point's m, which the decoder knows once it has the bits byte.
  const uint32_t changed =
      ((last_[kBits] != item[kBits]) << 5) | ((last_intensity_[m] != intensity) << 4) |
      ((last_[kClass] != item[kClass]) << 3) | ((last_[kAngle] != item[kAngle]) << 2) |
      ((last_[kUser] != item[kUser]) << 1) | (bytes::load<uint16_t>(last_ + kSource) != source);
  enc.encode_symbol(changed_values_, changed);
  if (changed & 32) enc.encode_symbol(bit_byte_[last_[kBits]].get(false), item[kBits]);
  if (changed & 16) {
    ic_intensity_.compress(enc, last_intensity_[m], intensity, m < 3 ? m : 3);
    last_intensity_[m] = intensity;
  }
  if (changed & 8) enc.encode_symbol(classification_[last_[kClass]].get(false), item[kClass]);
  if (changed & 4) {
    enc.encode_symbol(scan_angle_rank_[(item[kBits] >> 6) & 1],
                      static_cast<uint8_t>(item[kAngle] - last_[kAngle]));
  }
  if (changed & 2) enc.encode_symbol(user_data_[last_[kUser]].get(false), item[kUser]);
  if (changed & 1)
    ic_point_source_id_.compress(enc, bytes::load<uint16_t>(last_ + kSource), source, 0);

  int32_t diff = wrap_sub(bytes::load<int32_t>(item + kX), bytes::load<int32_t>(last_ + kX));
  // The coding order dx, dy, z must match read(), since each k() is the bit length of that
  // compressor's last residual.
  ic_dx_.compress(enc, x_median_[m].get(), diff, n == 1);
  x_median_[m].add(diff);

  uint32_t k = ic_dx_.k();
  diff = wrap_sub(bytes::load<int32_t>(item + kY), bytes::load<int32_t>(last_ + kY));
  ic_dy_.compress(enc, y_median_[m].get(), diff, (n == 1) + (k < 20 ? even(k) : 20));
  y_median_[m].add(diff);

  k = (ic_dx_.k() + ic_dy_.k()) / 2;
  const int32_t z = bytes::load<int32_t>(item + kZ);
  ic_z_.compress(enc, last_height_[l], z, (n == 1) + (k < 18 ? even(k) : 18));
  last_height_[l] = z;

  // The whole record becomes the history only after coding, because every prediction above used
  // the old values.
  std::memcpy(last_, item, 20);
}

}  // namespace las::laz
