/*
 * Codes the 64-bit GPS time pattern against up to four sequences kept in a ring, each holding a
 * last time and a last difference. Each record is coded in the current sequence in one of four
 * ways: as unchanged, as a difference predicted from a multiple of the last one, as a switch to
 * another sequence, or as a new sequence whose full time is sent. Encoder and decoder make the
 * same choices in the same order, so their state stays equal. init leaves one sequence holding the
 * chunk's first time.
 */
#include "laz/items_v2_gpstime11.hpp"

#include <cstdint>

#include "byte_io.hpp"

namespace las::laz {
namespace {

// True when the 64-bit difference survives the round trip through i32, so it can pass through the
// 32-bit integer compressor.
bool fits_i32(int64_t v) {
  return v == static_cast<int64_t>(static_cast<int32_t>(v));
}

int64_t wrap_sub64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t wrap_add64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}

// The multiplier rounded as a float, halves away from zero. Out of range it is
// the integer-indefinite value x86 conversions give, as the format's encoders
// have always produced there.
int32_t quantize(float v) {
  const float q = v >= 0 ? v + 0.5f : v - 0.5f;
  // The negated test also catches NaN. A difference of INT32_MIN over a last difference of -1
  // rounds to 2^31, which is out of range, so the result is INT32_MIN, the most negative
  // multiplier.
  if (!(q < 2147483648.0f && q >= -2147483648.0f)) return INT32_MIN;
  return static_cast<int32_t>(q);
}

}  // namespace

GpsTime11Context::GpsTime11Context(bool decoder)
    : multi_(kMultiTotal, decoder), zero_diff_(6, decoder), ic_time_(32, 9, decoder) {}

void GpsTime11Context::init(const uint8_t* first) {
  last_ = next_ = 0;
  for (int i = 0; i < 4; ++i) {
    last_diff_[i] = 0;
    extreme_counter_[i] = 0;
    last_time_[i] = 0;
  }
  if (models_reset_.needed()) {
    multi_.init();
    zero_diff_.init();
    ic_time_.init();
  }
  last_time_[0] = bytes::load<int64_t>(first);
}

// ---- decoding ----

void GpsTime11Decoder::count_extreme(int32_t diff) {
  // Once the counter passes 3, the stored difference is replaced by this one, so the prediction
  // follows a lasting change of step.
  if (++extreme_counter_[last_] > 3) {
    last_diff_[last_] = diff;
    extreme_counter_[last_] = 0;
  }
}

void GpsTime11Decoder::start_sequence(PointwiseDecoder& dec) {
  // Takes the next of the four ring slots, the one started longest ago. The high 32 bits are
  // predicted from the current sequence's high half in context 8, and the low half comes raw.
  next_ = (next_ + 1) & 3;
  const auto high = static_cast<uint32_t>(ic_time_.decompress(
      dec, static_cast<int32_t>(static_cast<uint64_t>(last_time_[last_]) >> 32), 8));
  const uint32_t low = dec.read_int();
  last_time_[next_] = static_cast<int64_t>((static_cast<uint64_t>(high) << 32) | low);
  last_ = next_;
  // A zero last difference sends the next record through zero_diff_.
  last_diff_[last_] = 0;
  extreme_counter_[last_] = 0;
}

bool GpsTime11Decoder::read_step(PointwiseDecoder& dec) {
  // The zero_diff_ codes are: 0 unchanged, 1 a 32-bit difference in context 0 that becomes the
  // stored difference, 2 a new sequence, and 3 to 5 a switch one to three slots ahead.
  if (last_diff_[last_] == 0) {
    const uint32_t multi = dec.decode_symbol(zero_diff_);
    if (multi == 1) {
      last_diff_[last_] = ic_time_.decompress(dec, 0, 0);
      last_time_[last_] = wrap_add64(last_time_[last_], last_diff_[last_]);
      extreme_counter_[last_] = 0;
    } else if (multi == 2) {
      start_sequence(dec);
    } else if (multi > 2) {
      // A switch codes no time; returning false makes read() run another step in the chosen
      // sequence.
      last_ = (last_ + multi - 2) & 3;
      return false;
    }
    return true;
  }
  // The multi_ codes are: 0 a difference against zero, 1 to 500 that multiple of the last
  // difference, 501 to 510 the multiples -1 to -10, 511 unchanged, 512 a new sequence, and 513 to
  // 515 a switch.
  const uint32_t multi = dec.decode_symbol(multi_);
  if (multi == 1) {
    // The stored difference stays; only the time moves by the decoded difference.
    last_time_[last_] =
        wrap_add64(last_time_[last_], ic_time_.decompress(dec, last_diff_[last_], 1));
    extreme_counter_[last_] = 0;
  } else if (multi < kMultiUnchanged) {
    int32_t diff;
    const int32_t last_diff = last_diff_[last_];
    if (multi == 0) {
      diff = ic_time_.decompress(dec, 0, 7);
      count_extreme(diff);
    } else if (multi < static_cast<uint32_t>(kMulti)) {
      diff = ic_time_.decompress(dec, wrap_mul(static_cast<int32_t>(multi), last_diff),
                                 multi < 10 ? 2 : 3);
    } else if (multi == static_cast<uint32_t>(kMulti)) {
      diff = ic_time_.decompress(dec, wrap_mul(kMulti, last_diff), 4);
      count_extreme(diff);
    } else {
      // Codes 501 to 509 give -1 to -9 in context 5; 510 gives -10, which the encoder uses for
      // anything lower, in context 6.
      const int32_t negative = kMulti - static_cast<int32_t>(multi);
      if (negative > kMultiMinus) {
        diff = ic_time_.decompress(dec, wrap_mul(negative, last_diff), 5);
      } else {
        diff = ic_time_.decompress(dec, wrap_mul(kMultiMinus, last_diff), 6);
        count_extreme(diff);
      }
    }
    last_time_[last_] = wrap_add64(last_time_[last_], diff);
  } else if (multi == kMultiCodeFull) {
    start_sequence(dec);
  } else if (multi > kMultiCodeFull) {
    last_ = (last_ + multi - kMultiCodeFull) & 3;
    return false;
  }
  return true;
}

void GpsTime11Decoder::read(PointwiseDecoder& dec, uint8_t* item) {
  // An encoder switches sequence at most once per time; damaged data may ask
  // for more, which must not loop for ever.
  int steps = 0;
  while (!read_step(dec)) {
    // The third switch in one record marks the item damaged and leaves the current sequence's time
    // as the output.
    if (++steps > 2) {
      damaged_ = true;
      break;
    }
  }
  bytes::store<int64_t>(item, last_time_[last_]);
}

// ---- encoding ----

void GpsTime11Encoder::count_extreme(int32_t diff) {
  if (++extreme_counter_[last_] > 3) {
    last_diff_[last_] = diff;
    extreme_counter_[last_] = 0;
  }
}

uint32_t GpsTime11Encoder::other_sequence(int64_t t) const {
  for (uint32_t i = 1; i < 4; ++i) {
    // Sequences one to three slots ahead are tried in order, and the first within i32 range of t
    // wins, matching the decoder's switch by that offset.
    if (fits_i32(wrap_sub64(t, last_time_[(last_ + i) & 3]))) return i;
  }
  return 0;
}

void GpsTime11Encoder::start_sequence(ArithmeticEncoder& enc, int64_t t) {
  ic_time_.compress(enc, static_cast<int32_t>(static_cast<uint64_t>(last_time_[last_]) >> 32),
                    static_cast<int32_t>(static_cast<uint64_t>(t) >> 32), 8);
  enc.write_int(static_cast<uint32_t>(static_cast<uint64_t>(t)));
  next_ = (next_ + 1) & 3;
  last_ = next_;
  last_diff_[last_] = 0;
  extreme_counter_[last_] = 0;
}

void GpsTime11Encoder::write(ArithmeticEncoder& enc, const uint8_t* item) {
  const int64_t t = bytes::load<int64_t>(item);
  // At most one switch: the sequence switched to is within 32 bits of t.
  for (;;) {
    if (last_diff_[last_] == 0) {
      if (t == last_time_[last_]) {
        enc.encode_symbol(zero_diff_, 0);
        return;
      }
      const int64_t diff64 = wrap_sub64(t, last_time_[last_]);
      if (fits_i32(diff64)) {
        const auto diff = static_cast<int32_t>(diff64);
        enc.encode_symbol(zero_diff_, 1);
        ic_time_.compress(enc, 0, diff, 0);
        last_diff_[last_] = diff;
        extreme_counter_[last_] = 0;
      } else if (const uint32_t i = other_sequence(t); i != 0) {
        enc.encode_symbol(zero_diff_, i + 2);
        last_ = (last_ + i) & 3;
        continue;
      } else {
        enc.encode_symbol(zero_diff_, 2);
        start_sequence(enc, t);
      }
      // After a new sequence last_ names the new slot, so t lands there, just as the decoder
      // stores the full time there.
      last_time_[last_] = t;
      return;
    }
    if (t == last_time_[last_]) {
      enc.encode_symbol(multi_, kMultiUnchanged);
      return;
    }
    const int64_t diff64 = wrap_sub64(t, last_time_[last_]);
    if (fits_i32(diff64)) {
      const auto diff = static_cast<int32_t>(diff64);
      const int32_t last_diff = last_diff_[last_];
      // With a last difference of 10, a difference of 34 gives 3.4, which rounds to 3, so code 3
      // predicts 30 in context 2. A difference of 4 rounds to 0 and is sent as code 0 in context
      // 7.
      const int32_t multi = quantize(static_cast<float>(diff) / static_cast<float>(last_diff));
      if (multi == 1) {
        enc.encode_symbol(multi_, 1);
        ic_time_.compress(enc, last_diff, diff, 1);
        extreme_counter_[last_] = 0;
      } else if (multi > 0) {
        if (multi < kMulti) {
          enc.encode_symbol(multi_, static_cast<uint32_t>(multi));
          ic_time_.compress(enc, wrap_mul(multi, last_diff), diff, multi < 10 ? 2 : 3);
        } else {
          enc.encode_symbol(multi_, kMulti);
          ic_time_.compress(enc, wrap_mul(kMulti, last_diff), diff, 4);
          count_extreme(diff);
        }
      } else if (multi < 0) {
        if (multi > kMultiMinus) {
          enc.encode_symbol(multi_, static_cast<uint32_t>(kMulti - multi));
          ic_time_.compress(enc, wrap_mul(multi, last_diff), diff, 5);
        } else {
          enc.encode_symbol(multi_, static_cast<uint32_t>(kMulti - kMultiMinus));
          ic_time_.compress(enc, wrap_mul(kMultiMinus, last_diff), diff, 6);
          count_extreme(diff);
        }
      } else {
        enc.encode_symbol(multi_, 0);
        ic_time_.compress(enc, 0, diff, 7);
        count_extreme(diff);
      }
    } else if (const uint32_t i = other_sequence(t); i != 0) {
      enc.encode_symbol(multi_, kMultiCodeFull + i);
      last_ = (last_ + i) & 3;
      continue;
    } else {
      enc.encode_symbol(multi_, kMultiCodeFull);
      start_sequence(enc, t);
    }
    last_time_[last_] = t;
    return;
  }
}

}  // namespace las::laz
