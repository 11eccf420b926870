/*
 * Codes each extra byte as its difference, modulo 256, from the same byte of the previous record,
 * using one 256-symbol model per byte; init must receive the chunk's raw first record before read
 * or write.
 */
#include "laz/items_v2_byte10.hpp"

#include <cstring>

namespace las::laz {

Byte10Context::Byte10Context(size_t count, bool decoder) : last_(count) {
  models_.reserve(count);
  for (size_t i = 0; i < count; ++i) models_.emplace_back(256, decoder);
}

void Byte10Context::init(const uint8_t* first) {
  if (models_reset_.needed()) {
    for (auto& m : models_) m.init();
  }
  // With a count of zero nothing is copied, and read and write then do nothing.
  if (!last_.empty()) std::memcpy(last_.data(), first, last_.size());
}

void Byte10Decoder::read(PointwiseDecoder& dec, uint8_t* item) {
  for (size_t i = 0; i < last_.size(); ++i) {
    last_[i] = static_cast<uint8_t>(last_[i] + dec.decode_symbol(models_[i]));
    item[i] = last_[i];
  }
}

void Byte10Encoder::write(ArithmeticEncoder& enc, const uint8_t* item) {
  for (size_t i = 0; i < last_.size(); ++i) {
    enc.encode_symbol(models_[i], static_cast<uint8_t>(item[i] - last_[i]));
    last_[i] = item[i];
  }
}

}  // namespace las::laz
