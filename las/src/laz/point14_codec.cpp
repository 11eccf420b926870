/*
 * Codes LAS 1.4 Point14 records into layers: the xy layer holds the change bits, scanner channel,
 * return counts and x/y, while separate layers hold z, classification, flags, intensity, scan
 * angle, user data, point source and GPS time. Each of four scanner channels keeps its own models
 * and last record in a Point14Channel made on first use, and current_ names the channel of the
 * previous record. Every record is coded against the last record of its channel, so encoder and
 * decoder must read and update the same models in the same order. init_first must run for each
 * chunk before encode or decode.
 */
#include "laz/point14_codec.hpp"

#include <cmath>

namespace las::laz {
namespace {

// The arithmetic goes through uint32_t so overflow wraps instead of being undefined:
// wrap_sub(INT32_MIN, 1) gives INT32_MAX.
int32_t wrap_sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
int32_t wrap_add(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrap_mul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// The upper half of a GPS time, coded on its own when a new time sequence starts.
int32_t high32(uint64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v >> 32));
}

// Context of the changed-values model from the previous record.
uint32_t last_point_return_context(const Point14& last) {
  // Adds 1 for a first return, 2 for a last return and 4 if that record's GPS time changed, giving
  // contexts 0 to 7.
  uint32_t lpr = last.return_number == 1 ? 1 : 0;
  lpr += last.return_number >= last.number_of_returns ? 2 : 0;
  lpr += last.gps_time_change ? 4 : 0;
  return lpr;
}

// Single (3), first (2), last (1) or intermediate (0) return.
uint32_t return_context(uint32_t n, uint32_t r) {
  // A single return, n 1 and r 1, gives 2 + 1 = 3.
  return (r == 1 ? 2u : 0u) + (r >= n ? 1u : 0u);
}

uint32_t y_context(uint32_t n, uint32_t k) {
  // Even k up to the cap, plus 1 for a single return: n 1 with k 7 gives 1 + 6 = 7, and any k of
  // 20 or more gives 20 or 21.
  return (n == 1) + (k < 20 ? (k & ~1u) : 20u);
}
uint32_t z_context(uint32_t n, uint32_t k) {
  // Same as y_context, with a cap of 18.
  return (n == 1) + (k < 18 ? (k & ~1u) : 18u);
}

}  // namespace

// ---------------------------------------------------------------- encoder

Point14Encoder::Point14Encoder() = default;

Point14Channel& Point14Encoder::channel(uint32_t i) {
  if (!channels_[i]) channels_[i] = std::make_unique<Point14Channel>(false);
  return *channels_[i];
}

void Point14Encoder::init_first(const uint8_t* item, uint32_t& context) {
  // Only the xy layer is marked changed up front; every other layer is flagged only if some record
  // differs in it.
  for (size_t i = 0; i < layers_.size(); ++i) layers_[i].init(i == kLayerXy);
  for (auto& c : channels_) {
    // Channels from the previous chunk are kept but marked unused, so a channel first met in this
    // chunk is seeded from the record before it.
    if (c) c->unused = true;
  }
  const Point14 p = Point14::unpack(item);
  current_ = p.scanner_channel;
  // The first record's channel becomes the context for the items after Point14.
  context = current_;
  channel(current_).init_from(p);
}

void Point14Encoder::encode(const uint8_t* item, uint32_t& context) {
  const Point14 p = Point14::unpack(item);
  // prev is the previous record's channel; its last record picks the changed-values model, and its
  // models also code a channel switch.
  Point14Channel& prev = *channels_[current_];
  const uint32_t lpr = last_point_return_context(prev.last);
  const uint32_t sc = p.scanner_channel;
  const bool channel_change = sc != current_;
  Point14Channel& c = channel(sc);
  // The record this one is compared with: its channel's last, or for a
  // channel seen for the first time the last record of the previous one.
  const Point14& last = (channel_change && c.unused) ? prev.last : c.last;

  const uint32_t last_n = last.number_of_returns;
  const uint32_t last_r = last.return_number;
  const uint32_t n = p.number_of_returns;
  const uint32_t r = p.return_number;
  // These flags, and n and r, are compared with last, which for a new channel is the previous
  // channel's record, the same record the decoder seeds the new channel from.
  const bool gps_time_change = p.gps_time != last.gps_time;
  const bool scan_angle_change = p.scan_angle != last.scan_angle;
  const bool point_source_change = p.point_source_id != last.point_source_id;
  uint32_t return_code;
  // Code 0 is the same return number, 1 one up and 2 one down (mod 16); 3 is anything else, sent
  // separately. last_r 15 with r 0 gives code 1.
  if (r == last_r) {
    return_code = 0;
  } else if (r == ((last_r + 1) & 15)) {
    return_code = 1;
  } else if (r == ((last_r + 15) & 15)) {
    return_code = 2;
  } else {
    return_code = 3;
  }
  // Bit layout the decoder reads: bits 0-1 return code, 2 count changed, 3 scan angle, 4 GPS time,
  // 5 point source, 6 channel.
  const uint32_t changed_values = return_code | ((n != last_n) << 2) | (scan_angle_change << 3) |
                                  (gps_time_change << 4) | (point_source_change << 5) |
                                  (channel_change << 6);
  ArithmeticEncoder& xy = layers_[kLayerXy].enc;
  xy.encode_symbol(prev.changed_values[lpr], changed_values);
  if (channel_change) {
    // Sends the channel step minus one, mod 4, since a step of 0 cannot happen: going from 0 to 2
    // sends 1, and the decoder gets back (0 + 1 + 1) & 3 = 2.
    xy.encode_symbol(prev.scanner_channel, (sc + 4 - current_ - 1) & 3);
    if (c.unused) c.init_from(prev.last);
    current_ = sc;
    context = sc;
  }

  if (n != last_n) xy.encode_symbol(c.number_of_returns[last_n], n);
  if (return_code == 3) {
    if (gps_time_change) {
      xy.encode_symbol(c.return_number[last_r], r);
    } else {
      // With the time unchanged, r is sent as its step from last_r minus 2, because steps of 0 and
      // ±1 already have codes 0 to 2: last_r 1 with r 5 sends 2.
      xy.encode_symbol(c.return_number_gps_same, (r + 16 - last_r - 2) & 15);
    }
  }

  const uint32_t m = kNumberReturnMap6[n][r];
  const uint32_t l = number_return_level8(n, r);
  const uint32_t cpr = return_context(n, r);
  const uint32_t mctx = (m << 1) | (gps_time_change ? 1u : 0u);

  // x and y always go to the xy layer, predicted from the median of recent differences in the same
  // return-map and time-change context.
  const int32_t dx = wrap_sub(p.x, c.last.x);
  c.ic_dx.compress(xy, c.last_x_diff_median[mctx].get(), dx, n == 1);
  c.last_x_diff_median[mctx].add(dx);
  const int32_t dy = wrap_sub(p.y, c.last.y);
  c.ic_dy.compress(xy, c.last_y_diff_median[mctx].get(), dy, y_context(n, c.ic_dx.k()));
  c.last_y_diff_median[mctx].add(dy);

  {
    EncoderLayer& layer = layers_[kLayerZ];
    // changed is sticky for the chunk; if it stays false, everything coded into this layer is
    // dropped when the layer is written.
    layer.changed |= p.z != c.last.z;
    const uint32_t k = (c.ic_dx.k() + c.ic_dy.k()) / 2;
    c.ic_z.compress(layer.enc, c.last_z[l], p.z, z_context(n, k));
    c.last_z[l] = p.z;
  }
  {
    EncoderLayer& layer = layers_[kLayerClassification];
    layer.changed |= p.classification != c.last.classification;
    // The context is the last class's low five bits, doubled, plus 1 for a single return.
    const uint32_t ccc = ((c.last.classification & 0x1Fu) << 1) + (cpr == 3 ? 1u : 0u);
    layer.enc.encode_symbol(c.classification[ccc], p.classification);
  }
  {
    EncoderLayer& layer = layers_[kLayerFlags];
    const uint32_t last_flags = c.last.flags();
    layer.changed |= p.flags() != last_flags;
    layer.enc.encode_symbol(c.flags[last_flags], p.flags());
  }
  {
    EncoderLayer& layer = layers_[kLayerIntensity];
    layer.changed |= p.intensity != c.last.intensity;
    const uint32_t idx = (cpr << 1) | (gps_time_change ? 1u : 0u);
    c.ic_intensity.compress(layer.enc, c.last_intensity[idx], p.intensity, cpr);
    c.last_intensity[idx] = p.intensity;
  }
  // Scan angle and point source are coded only when their change bit is set, and that also forces
  // their layer to be written.
  if (scan_angle_change) {
    EncoderLayer& layer = layers_[kLayerScanAngle];
    layer.changed = true;
    c.ic_scan_angle.compress(layer.enc, c.last.scan_angle, p.scan_angle, gps_time_change);
  }
  {
    EncoderLayer& layer = layers_[kLayerUserData];
    layer.changed |= p.user_data != c.last.user_data;
    // The context is the last user_data divided by 4, so 64 contexts.
    layer.enc.encode_symbol(c.user_data[c.last.user_data / 4], p.user_data);
  }
  if (point_source_change) {
    EncoderLayer& layer = layers_[kLayerPointSource];
    layer.changed = true;
    c.ic_point_source_id.compress(layer.enc, c.last.point_source_id, p.point_source_id, 0);
  }
  if (gps_time_change) {
    layers_[kLayerGpsTime].changed = true;
    encode_gps_time(c, p.gps_time);
  }

  // gps_time_change is kept on the stored record for the next record's last_point_return_context.
  c.last = p;
  c.last.gps_time_change = gps_time_change;
}

void Point14Encoder::encode_gps_time(Point14Channel& c, uint64_t gps_time) {
  // GPS times are tracked as four sequences in a ring: last_gps_time and last_gps_diff per slot,
  // gps_last the current slot and gps_next the slot a new sequence takes.
  ArithmeticEncoder& enc = layers_[kLayerGpsTime].enc;
  // The first of the four time sequences (from the current one on) whose last
  // time is within a 32-bit difference, or -1.
  auto find_sequence = [&](uint32_t from, int32_t& diff) -> int {
    // i counts from gps_last, so i 0 is the current sequence.
    for (uint32_t i = from; i < 4; ++i) {
      const auto d = static_cast<int64_t>(gps_time - c.last_gps_time[(c.gps_last + i) & 3]);
      if (d == static_cast<int32_t>(d)) {
        diff = static_cast<int32_t>(d);
        return static_cast<int>(i);
      }
    }
    return -1;
  };
  auto start_sequence = [&](uint32_t code_model_symbol, SymbolModel& model) {
    enc.encode_symbol(model, code_model_symbol);
    // The high half is predicted from the current sequence's last time and the low half written
    // raw; gps_last is read before it moves to the new slot.
    c.ic_gps_time.compress(enc, high32(c.last_gps_time[c.gps_last]), high32(gps_time), 8);
    enc.write_int(static_cast<uint32_t>(gps_time));
    c.gps_next = (c.gps_next + 1) & 3;
    c.gps_last = c.gps_next;
    c.last_gps_diff[c.gps_last] = 0;
    c.multi_extreme_counter[c.gps_last] = 0;
  };
  for (;;) {
    // A sequence whose last difference is 0 has no step to scale yet: symbol 0 codes the
    // difference itself, 1 starts a new sequence, and 2 to 4 switch to the sequence that many
    // slots minus one ahead.
    if (c.last_gps_diff[c.gps_last] == 0) {
      int32_t diff = 0;
      const int idx = find_sequence(0, diff);
      if (idx == 0) {
        enc.encode_symbol(c.gps_0diff, 0);
        c.ic_gps_time.compress(enc, 0, diff, 0);
        c.last_gps_diff[c.gps_last] = diff;
        c.multi_extreme_counter[c.gps_last] = 0;
      } else if (idx > 0) {
        enc.encode_symbol(c.gps_0diff, static_cast<uint32_t>(idx + 1));
        c.gps_last = (c.gps_last + static_cast<uint32_t>(idx)) & 3;
        // The sequence switched to lies within a 32-bit difference, so the next pass codes the
        // time there and the loop ends.
        continue;
      } else {
        start_sequence(1, c.gps_0diff);
      }
      c.last_gps_time[c.gps_last] = gps_time;
      return;
    }
    const int32_t last_diff = c.last_gps_diff[c.gps_last];
    const auto d64 = static_cast<int64_t>(gps_time - c.last_gps_time[c.gps_last]);
    if (d64 == static_cast<int32_t>(d64)) {
      const auto diff = static_cast<int32_t>(d64);
      // last_diff is nonzero on this path; the ratio is clamped to ±1e9 so llround stays in range.
      // last_diff 1000 with diff 2000 gives multi 2, a prediction of 2000 and context 2.
      const double ratio = static_cast<double>(diff) / static_cast<double>(last_diff);
      const int64_t multi = std::llround(std::fmax(-1e9, std::fmin(1e9, ratio)));
      int32_t& counter = c.multi_extreme_counter[c.gps_last];
      if (multi > 0 && multi < kGpsMulti) {
        const auto mu = static_cast<int32_t>(multi);
        const uint32_t tag = mu == 1 ? 1 : (mu < 10 ? 2 : 3);
        enc.encode_symbol(c.gps_multi, static_cast<uint32_t>(mu));
        c.ic_gps_time.compress(enc, wrap_mul(mu, last_diff), diff, tag);
        // Only a ratio of exactly 1 resets the extreme counter.
        if (tag == 1) counter = 0;
      } else if (multi >= kGpsMulti) {
        enc.encode_symbol(c.gps_multi, kGpsMulti);
        c.ic_gps_time.compress(enc, wrap_mul(kGpsMulti, last_diff), diff, 4);
        // Once the counter passes 3, the sequence takes the latest difference as its new step.
        if (++counter > 3) {
          counter = 0;
          c.last_gps_diff[c.gps_last] = diff;
        }
      } else if (multi < 0 && multi > kGpsMultiMinus) {
        const auto mu = static_cast<int32_t>(multi);
        // Negative ratios map above kGpsMulti: a ratio of -1 sends kGpsMulti + 1.
        enc.encode_symbol(c.gps_multi, static_cast<uint32_t>(kGpsMulti - mu));
        c.ic_gps_time.compress(enc, wrap_mul(mu, last_diff), diff, 5);
      } else if (multi <= kGpsMultiMinus) {
        enc.encode_symbol(c.gps_multi, kGpsMulti - kGpsMultiMinus);
        c.ic_gps_time.compress(enc, wrap_mul(kGpsMultiMinus, last_diff), diff, 6);
        if (++counter > 3) {
          counter = 0;
          c.last_gps_diff[c.gps_last] = diff;
        }
      } else {
        // A ratio that rounds to 0, under a half in size, codes the difference with no prediction.
        enc.encode_symbol(c.gps_multi, 0);
        c.ic_gps_time.compress(enc, 0, diff, 7);
        if (++counter > 3) {
          counter = 0;
          c.last_gps_diff[c.gps_last] = diff;
        }
      }
    } else {
      int32_t diff = 0;
      // Past a 32-bit step only the other sequences are searched; codes above kGpsMultiCodeFull
      // switch to one, and kGpsMultiCodeFull itself starts a new one.
      const int idx = find_sequence(1, diff);
      if (idx > 0) {
        enc.encode_symbol(c.gps_multi, kGpsMultiCodeFull + static_cast<uint32_t>(idx));
        c.gps_last = (c.gps_last + static_cast<uint32_t>(idx)) & 3;
        continue;
      }
      start_sequence(kGpsMultiCodeFull, c.gps_multi);
    }
    c.last_gps_time[c.gps_last] = gps_time;
    return;
  }
}

void Point14Encoder::finish() {
  for (auto& l : layers_) l.finish();
}

void Point14Encoder::append_sizes(std::vector<uint8_t>& out) const {
  for (const auto& l : layers_) l.append_size(out);
}

void Point14Encoder::append_layers(std::vector<uint8_t>& out) const {
  for (const auto& l : layers_) l.append_bytes(out);
}

// ---------------------------------------------------------------- decoder

Point14Decoder::Point14Decoder() = default;

Point14Channel& Point14Decoder::channel(uint32_t i) {
  if (!channels_[i]) channels_[i] = std::make_unique<Point14Channel>(true);
  return *channels_[i];
}

void Point14Decoder::init_first(const uint8_t* item, uint32_t& context, const uint8_t* data,
                                const uint32_t* sizes) {
  for (size_t i = 0; i < layers_.size(); ++i) {
    // Layers are cut from data in the order append_sizes wrote them; the xy layer is started even
    // when its size is 0.
    layers_[i].init(data, sizes[i], i == kLayerXy);
    data += sizes[i];
  }
  for (auto& c : channels_) {
    if (c) c->unused = true;
  }
  const Point14 p = Point14::unpack(item);
  current_ = p.scanner_channel;
  context = current_;
  channel(current_).init_from(p);
}

bool Point14Decoder::failed() const {
  for (const auto& l : layers_) {
    if (l.failed()) return true;
  }
  return false;
}

void Point14Decoder::decode(uint8_t* item, uint32_t& context) {
  ArithmeticDecoder<MemoryInput>& xy = layers_[kLayerXy].dec;
  Point14Channel* cp = channels_[current_].get();
  const uint32_t lpr = last_point_return_context(cp->last);
  // The model is chosen from the previous record's channel before any switch, as in the encoder.
  const uint32_t changed_values = xy.decode_symbol(cp->changed_values[lpr]);
  if (changed_values & (1u << 6)) {
    const uint32_t diff = xy.decode_symbol(cp->scanner_channel);
    const uint32_t sc = (current_ + diff + 1) & 3;
    Point14Channel& next = channel(sc);
    // A first-seen channel is seeded from the previous record, the same record the encoder
    // compared with.
    if (next.unused) next.init_from(cp->last);
    current_ = sc;
    context = sc;
    cp = &next;
    // Makes the stored record carry the new channel number, whichever record it was seeded from.
    cp->last.scanner_channel = static_cast<uint8_t>(sc);
  }
  Point14Channel& c = *cp;
  Point14& last = c.last;
  const bool point_source_change = changed_values & (1u << 5);
  const bool gps_time_change = changed_values & (1u << 4);
  const bool scan_angle_change = changed_values & (1u << 3);

  // Fields are decoded in place into last, so last becomes both the output and the next record's
  // reference.
  uint32_t n = last.number_of_returns;
  if (changed_values & (1u << 2)) {
    n = xy.decode_symbol(c.number_of_returns[n]);
    last.number_of_returns = static_cast<uint8_t>(n);
  }
  uint32_t r = last.return_number;
  switch (changed_values & 3) {
    case 0:
      break;
    case 1:
      r = (r + 1) & 15;
      break;
    case 2:
      r = (r + 15) & 15;
      break;
    default:
      if (gps_time_change) {
        r = xy.decode_symbol(c.return_number[r]);
      } else {
        // Adds back the 2 the encoder subtracted.
        r = (r + xy.decode_symbol(c.return_number_gps_same) + 2) & 15;
      }
  }
  last.return_number = static_cast<uint8_t>(r);

  const uint32_t m = kNumberReturnMap6[n][r];
  const uint32_t l = number_return_level8(n, r);
  const uint32_t cpr = return_context(n, r);
  const uint32_t mctx = (m << 1) | (gps_time_change ? 1u : 0u);

  const int32_t dx = c.ic_dx.decompress(xy, c.last_x_diff_median[mctx].get(), n == 1);
  last.x = wrap_add(last.x, dx);
  c.last_x_diff_median[mctx].add(dx);
  const int32_t dy =
      c.ic_dy.decompress(xy, c.last_y_diff_median[mctx].get(), y_context(n, c.ic_dx.k()));
  last.y = wrap_add(last.y, dy);
  c.last_y_diff_median[mctx].add(dy);

  // A layer that was never written is not read, so the field keeps its value from this channel's
  // last record.
  if (layers_[kLayerZ].changed) {
    const uint32_t k = (c.ic_dx.k() + c.ic_dy.k()) / 2;
    last.z = c.ic_z.decompress(layers_[kLayerZ].dec, c.last_z[l], z_context(n, k));
    c.last_z[l] = last.z;
  }
  if (layers_[kLayerClassification].changed) {
    const uint32_t ccc = ((last.classification & 0x1Fu) << 1) + (cpr == 3 ? 1u : 0u);
    last.classification = static_cast<uint8_t>(
        layers_[kLayerClassification].dec.decode_symbol(c.classification[ccc]));
  }
  if (layers_[kLayerFlags].changed) {
    const uint32_t f = layers_[kLayerFlags].dec.decode_symbol(c.flags[last.flags()]);
    last.edge_of_flight_line = (f >> 5) & 1;
    last.scan_direction = (f >> 4) & 1;
    last.class_flags = f & 0x0F;
  }
  if (layers_[kLayerIntensity].changed) {
    const uint32_t idx = (cpr << 1) | (gps_time_change ? 1u : 0u);
    last.intensity = static_cast<uint16_t>(
        c.ic_intensity.decompress(layers_[kLayerIntensity].dec, c.last_intensity[idx], cpr));
    c.last_intensity[idx] = last.intensity;
  }
  // Both the layer and this record's change bit are needed, because the encoder codes scan angle
  // only when it changes.
  if (layers_[kLayerScanAngle].changed && scan_angle_change) {
    last.scan_angle = static_cast<int16_t>(
        c.ic_scan_angle.decompress(layers_[kLayerScanAngle].dec, last.scan_angle, gps_time_change));
  }
  if (layers_[kLayerUserData].changed) {
    last.user_data = static_cast<uint8_t>(
        layers_[kLayerUserData].dec.decode_symbol(c.user_data[last.user_data / 4]));
  }
  if (layers_[kLayerPointSource].changed && point_source_change) {
    last.point_source_id = static_cast<uint16_t>(
        c.ic_point_source_id.decompress(layers_[kLayerPointSource].dec, last.point_source_id, 0));
  }
  if (layers_[kLayerGpsTime].changed && gps_time_change) {
    decode_gps_time(c);
    // decode_gps_time leaves the new time in the current sequence's slot.
    last.gps_time = c.last_gps_time[c.gps_last];
  }
  // gps_time_change is stored after packing and is used only for the next record's contexts.
  last.pack(item);
  last.gps_time_change = gps_time_change;
}

void Point14Decoder::decode_gps_time(Point14Channel& c) {
  ArithmeticDecoder<MemoryInput>& dec = layers_[kLayerGpsTime].dec;
  auto add = [](uint64_t t, int32_t d) { return t + static_cast<uint64_t>(int64_t{d}); };
  auto start_sequence = [&]() {
    // The slot advances first, but the high half is still predicted from the old gps_last, as in
    // the encoder.
    c.gps_next = (c.gps_next + 1) & 3;
    const auto high = static_cast<uint32_t>(
        c.ic_gps_time.decompress(dec, high32(c.last_gps_time[c.gps_last]), 8));
    c.last_gps_time[c.gps_next] = (uint64_t{high} << 32) | dec.read_int();
    c.gps_last = c.gps_next;
    c.last_gps_diff[c.gps_last] = 0;
    c.multi_extreme_counter[c.gps_last] = 0;
  };
  // Each pass either decodes the time or switches to another sequence; a
  // damaged stream could switch forever, so the passes are bounded.
  for (int pass = 0; pass < 8; ++pass) {
    if (c.last_gps_diff[c.gps_last] == 0) {
      const uint32_t multi = dec.decode_symbol(c.gps_0diff);
      if (multi == 0) {
        const int32_t diff = c.ic_gps_time.decompress(dec, 0, 0);
        c.last_gps_diff[c.gps_last] = diff;
        c.last_gps_time[c.gps_last] = add(c.last_gps_time[c.gps_last], diff);
        c.multi_extreme_counter[c.gps_last] = 0;
      } else if (multi == 1) {
        start_sequence();
      } else {
        // Symbols 2 to 4 move forward multi - 1 slots.
        c.gps_last = (c.gps_last + multi - 1) & 3;
        continue;
      }
      return;
    }
    const uint32_t multi = dec.decode_symbol(c.gps_multi);
    const int32_t last_diff = c.last_gps_diff[c.gps_last];
    int32_t& counter = c.multi_extreme_counter[c.gps_last];
    // Mirrors the encoder's mapping: 1 is a unit step, below kGpsMulti a scaled step, kGpsMulti a
    // large one, above it negative ratios, kGpsMultiCodeFull a new sequence, and higher codes a
    // switch.
    if (multi == 1) {
      c.last_gps_time[c.gps_last] =
          add(c.last_gps_time[c.gps_last], c.ic_gps_time.decompress(dec, last_diff, 1));
      counter = 0;
    } else if (multi < kGpsMultiCodeFull) {
      int32_t diff;
      if (multi == 0) {
        diff = c.ic_gps_time.decompress(dec, 0, 7);
        if (++counter > 3) {
          c.last_gps_diff[c.gps_last] = diff;
          counter = 0;
        }
      } else if (multi < static_cast<uint32_t>(kGpsMulti)) {
        const auto mu = static_cast<int32_t>(multi);
        diff = c.ic_gps_time.decompress(dec, wrap_mul(mu, last_diff), mu < 10 ? 2 : 3);
      } else if (multi == static_cast<uint32_t>(kGpsMulti)) {
        diff = c.ic_gps_time.decompress(dec, wrap_mul(kGpsMulti, last_diff), 4);
        if (++counter > 3) {
          c.last_gps_diff[c.gps_last] = diff;
          counter = 0;
        }
      } else {
        // Recovers the negative ratio: symbol kGpsMulti + 1 gives -1.
        const int32_t mu = kGpsMulti - static_cast<int32_t>(multi);
        if (mu > kGpsMultiMinus) {
          diff = c.ic_gps_time.decompress(dec, wrap_mul(mu, last_diff), 5);
        } else {
          diff = c.ic_gps_time.decompress(dec, wrap_mul(kGpsMultiMinus, last_diff), 6);
          if (++counter > 3) {
            c.last_gps_diff[c.gps_last] = diff;
            counter = 0;
          }
        }
      }
      c.last_gps_time[c.gps_last] = add(c.last_gps_time[c.gps_last], diff);
    } else if (multi == kGpsMultiCodeFull) {
      start_sequence();
    } else {
      c.gps_last = (c.gps_last + multi - kGpsMultiCodeFull) & 3;
      continue;
    }
    return;
  }
}

}  // namespace las::laz
