/*
 * Holds what the Point14 encoder and decoder both keep. Point14 converts between the 30-byte
 * record and separate fields, and Point14Channel bundles every model, compressor and last-value
 * history used for one scanner channel. A channel's state is set by init_from before it is used;
 * until then its unused flag stays true. LazyModels puts off creating or re-initialising each
 * symbol model until it is first indexed, so its reset only clears flags. The Point14Layer values
 * give the index and order of the layers.
 */
#pragma once
// State of the Point14 item shared by its encoder and decoder: the unpacked
// record, the per-scanner-channel contexts and the return-number tables.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "byte_io.hpp"
#include "laz/arithmetic_models.hpp"
#include "laz/integer_compressor.hpp"
#include "laz/streaming_median.hpp"

namespace las::laz {

// The 30 bytes of a LAS 1.4 point record's core.
struct Point14 {
  int32_t x = 0, y = 0, z = 0;
  uint16_t intensity = 0;
  uint8_t return_number = 0;      // 4 bits
  uint8_t number_of_returns = 0;  // 4 bits
  uint8_t class_flags = 0;        // 4 bits
  uint8_t scanner_channel = 0;    // 2 bits
  uint8_t scan_direction = 0;     // 1 bit
  uint8_t edge_of_flight_line = 0;
  uint8_t classification = 0;
  uint8_t user_data = 0;
  int16_t scan_angle = 0;
  uint16_t point_source_id = 0;
  uint64_t gps_time = 0;  // the double's bits
  bool gps_time_change = false;

  // Byte 14 holds return_number in its low nibble and number_of_returns in its high nibble. Byte
  // 15 holds class_flags in bits 0-3, scanner_channel in bits 4-5, scan_direction in bit 6 and
  // edge_of_flight_line in bit 7. gps_time_change is not part of the record and stays false.
  static Point14 unpack(const uint8_t* p) {
    Point14 r;
    r.x = bytes::load<int32_t>(p);
    r.y = bytes::load<int32_t>(p + 4);
    r.z = bytes::load<int32_t>(p + 8);
    r.intensity = bytes::load<uint16_t>(p + 12);
    r.return_number = p[14] & 0x0F;
    r.number_of_returns = p[14] >> 4;
    r.class_flags = p[15] & 0x0F;
    r.scanner_channel = (p[15] >> 4) & 0x03;
    r.scan_direction = (p[15] >> 6) & 1;
    r.edge_of_flight_line = p[15] >> 7;
    r.classification = p[16];
    r.user_data = p[17];
    r.scan_angle = bytes::load<int16_t>(p + 18);
    r.point_source_id = bytes::load<uint16_t>(p + 20);
    r.gps_time = bytes::load<uint64_t>(p + 22);
    return r;
  }

  // This is the inverse of unpack, and gps_time_change is not written. A field wider than its bit
  // range would spill into the neighbouring bits of byte 14 or 15, so return_number and
  // number_of_returns must be below 16 and scanner_channel below 4.
  void pack(uint8_t* p) const {
    bytes::store(p, x);
    bytes::store(p + 4, y);
    bytes::store(p + 8, z);
    bytes::store(p + 12, intensity);
    p[14] = static_cast<uint8_t>(return_number | (number_of_returns << 4));
    p[15] = static_cast<uint8_t>(class_flags | (scanner_channel << 4) | (scan_direction << 6) |
                                 (edge_of_flight_line << 7));
    p[16] = classification;
    p[17] = user_data;
    bytes::store(p + 18, scan_angle);
    bytes::store(p + 20, point_source_id);
    bytes::store(p + 22, gps_time);
  }

  // Combines the flag bits into one 6-bit value from 0 to 63, which fits the 64 symbols of
  // Point14Channel::flags. For example, class_flags 5, scan_direction 1 and edge 1 give 5 | 16 |
  // 32 = 53.
  uint32_t flags() const {
    return static_cast<uint32_t>(class_flags | (scan_direction << 4) | (edge_of_flight_line << 5));
  }
};

inline constexpr uint8_t kNumberReturnMap6[16][16] = {
    {0, 1, 2, 3, 4, 5, 3, 4, 4, 5, 5, 5, 5, 5, 5, 5},
    {1, 0, 1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3},
    {2, 1, 2, 4, 4, 4, 4, 4, 4, 4, 4, 3, 3, 3, 3, 3},
    {3, 3, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {4, 3, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {5, 3, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {3, 3, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4, 4},
    {4, 3, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4, 4},
    {4, 3, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4, 4},
    {5, 3, 4, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4, 4},
    {5, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 4, 4, 4, 4, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 4, 4, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 4, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5, 4},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5, 5},
    {5, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 5, 5}};

// |n - r| style distance, capped at 7.
inline constexpr uint8_t number_return_level8(uint32_t n, uint32_t r) {
  // For example, n = 2 and r = 10 give d = 8, which is returned as 7.
  const uint32_t d = n > r ? n - r : r - n;
  return static_cast<uint8_t>(d > 7 ? 7 : d);
}

inline constexpr int32_t kGpsMulti = 500;
inline constexpr int32_t kGpsMultiMinus = -10;
// 500 - (-10) + 1 = 511. kGpsMultiTotal adds four more to reach 515, which is the symbol count of
// Point14Channel::gps_multi.
inline constexpr uint32_t kGpsMultiCodeFull = kGpsMulti - kGpsMultiMinus + 1;  // 511
inline constexpr uint32_t kGpsMultiTotal = kGpsMulti - kGpsMultiMinus + 5;     // 515

// Symbol models created on first use and reset lazily per chunk, so that a
// chunk of a few points does not pay for hundreds of unused models.
class LazyModels {
 public:
  LazyModels(size_t count, uint32_t symbols, bool decoder)
      : models_(count), ready_(count, 0), symbols_(symbols), decoder_(decoder) {}
  void reset() { std::fill(ready_.begin(), ready_.end(), 0); }
  // i must be below the count given to the constructor, and nothing checks it. A model whose
  // symbols() is still 0 has never been built, so it is created; a model built earlier is only
  // re-initialised. After reset(), each model is therefore restored on its next access rather than
  // all at once.
  SymbolModel& operator[](size_t i) {
    if (!ready_[i]) {
      if (models_[i].symbols() == 0) {
        models_[i].create(symbols_, decoder_);
      } else {
        models_[i].init();
      }
      ready_[i] = 1;
    }
    return models_[i];
  }

 private:
  std::vector<SymbolModel> models_;
  std::vector<uint8_t> ready_;
  uint32_t symbols_;
  bool decoder_;
};

struct Point14Channel {
  // Each LazyModels gets a model count and then a symbol count, for example 16 models of 16
  // symbols for number_of_returns. The decoder flag is passed to every model and compressor.
  explicit Point14Channel(bool decoder)
      : changed_values{SymbolModel(128, decoder), SymbolModel(128, decoder),
                       SymbolModel(128, decoder), SymbolModel(128, decoder),
                       SymbolModel(128, decoder), SymbolModel(128, decoder),
                       SymbolModel(128, decoder), SymbolModel(128, decoder)},
        scanner_channel(3, decoder),
        number_of_returns(16, 16, decoder),
        return_number(16, 16, decoder),
        return_number_gps_same(13, decoder),
        ic_dx(32, 2, decoder),
        ic_dy(32, 22, decoder),
        ic_z(32, 20, decoder),
        classification(64, 256, decoder),
        flags(64, 64, decoder),
        user_data(64, 256, decoder),
        ic_intensity(16, 4, decoder),
        ic_scan_angle(16, 2, decoder),
        ic_point_source_id(16, 1, decoder),
        gps_multi(kGpsMultiTotal, decoder),
        gps_0diff(5, decoder),
        ic_gps_time(32, 9, decoder) {}

  // Starts this channel from `item` (the chunk's first record, or the last
  // record of the channel that was current when this one first appeared).
  void init_from(const Point14& item) {
    for (auto& m : changed_values) m.init();
    scanner_channel.init();
    // LazyModels only clear their ready flags here; each model is rebuilt when it is first
    // indexed.
    number_of_returns.reset();
    return_number.reset();
    return_number_gps_same.init();
    ic_dx.init();
    ic_dy.init();
    for (auto& m : last_x_diff_median) m.init();
    for (auto& m : last_y_diff_median) m.init();
    ic_z.init();
    // Every z and intensity history slot starts at the item's value. Only the first GPS time slot
    // gets the item's time; the other three start at 0.
    last_z.fill(item.z);
    classification.reset();
    flags.reset();
    user_data.reset();
    ic_intensity.init();
    last_intensity.fill(item.intensity);
    ic_scan_angle.init();
    ic_point_source_id.init();
    gps_multi.init();
    gps_0diff.init();
    ic_gps_time.init();
    gps_last = gps_next = 0;
    last_gps_diff.fill(0);
    multi_extreme_counter.fill(0);
    last_gps_time = {item.gps_time, 0, 0, 0};
    last = item;
    // The starting record never carries a gps_time_change.
    last.gps_time_change = false;
    unused = false;
  }

  std::array<SymbolModel, 8> changed_values;
  SymbolModel scanner_channel;
  LazyModels number_of_returns;
  LazyModels return_number;
  SymbolModel return_number_gps_same;
  IntegerCompressor ic_dx;
  IntegerCompressor ic_dy;
  IntegerCompressor ic_z;
  LazyModels classification;
  LazyModels flags;
  LazyModels user_data;
  IntegerCompressor ic_intensity;
  IntegerCompressor ic_scan_angle;
  IntegerCompressor ic_point_source_id;
  SymbolModel gps_multi;
  SymbolModel gps_0diff;
  IntegerCompressor ic_gps_time;

  // Holds twelve running medians each for x and y differences, and eight last values each for z
  // and intensity.
  std::array<StreamingMedian5, 12> last_x_diff_median{};
  std::array<StreamingMedian5, 12> last_y_diff_median{};
  std::array<int32_t, 8> last_z{};
  std::array<uint16_t, 8> last_intensity{};
  uint32_t gps_last = 0;
  uint32_t gps_next = 0;
  std::array<uint64_t, 4> last_gps_time{};
  std::array<int32_t, 4> last_gps_diff{};
  std::array<int32_t, 4> multi_extreme_counter{};
  Point14 last;
  bool unused = true;
};

// The nine layers of Point14, in their order inside a chunk.
enum Point14Layer : size_t {
  kLayerXy,
  kLayerZ,
  kLayerClassification,
  kLayerFlags,
  kLayerIntensity,
  kLayerScanAngle,
  kLayerUserData,
  kLayerPointSource,
  kLayerGpsTime,
  // This is the count of the values before it, 9, not a layer. It sizes the codecs' layer arrays,
  // so it must stay last.
  kPoint14Layers
};

}  // namespace las::laz
