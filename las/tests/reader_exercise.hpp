#pragma once
// Opens bytes as a LAS or LAZ file and reads its points through read_point and
// read_record, touching every decoded field: what the fuzz target runs and what
// its regression inputs replay. A LAZ file is read a second time with its chunks
// decoded ahead on worker threads, which must give the same records and failures.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "las/laz.hpp"
#include "las/reader.hpp"
#include "reader_impl.hpp"

namespace las::test {

// Read calls per pass. LAZ packs very many points into few bytes: the bound
// keeps each input quick.
inline constexpr uint64_t kExerciseReadLimit = 1024;

// Folds values into one number that the compiler cannot drop, so that every
// field is loaded (and checked by the sanitizers).
class Digest {
 public:
  template <class T>
  void add(const T& v) {
    uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof v < sizeof bits ? sizeof v : sizeof bits);
    value_ = (value_ ^ bits) * 0x100000001b3ull;
  }
  void add_bytes(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) add(p[i]);
  }
  uint64_t value() const { return value_; }
  // Makes the value look used.
  void keep() const { __asm__ __volatile__("" : : "r"(value_) : "memory"); }

 private:
  uint64_t value_ = 0xcbf29ce484222325ull;
};

inline void add_point(Digest& d, const Point& p) {
  d.add(p.x), d.add(p.y), d.add(p.z), d.add(p.intensity);
  d.add(p.return_number), d.add(p.number_of_returns), d.add(p.scan_direction);
  d.add(p.is_edge_of_flight_line), d.add(p.classification), d.add(p.is_synthetic);
  d.add(p.is_key_point), d.add(p.is_withheld), d.add(p.is_overlap), d.add(p.scanner_channel);
  d.add(p.scan_angle), d.add(p.user_data), d.add(p.point_source_id);
  if (p.gps_time) d.add(*p.gps_time);
  if (p.color) d.add(p.color->red), d.add(p.color->green), d.add(p.color->blue);
  if (p.nir) d.add(*p.nir);
  if (p.waveform) {
    const Waveform& w = *p.waveform;
    d.add(w.wave_packet_descriptor_index), d.add(w.byte_offset_to_waveform_data);
    d.add(w.waveform_packet_size_in_bytes), d.add(w.return_point_waveform_location);
    d.add(w.x_t), d.add(w.y_t), d.add(w.z_t);
  }
  d.add_bytes(p.extra_bytes.data(), p.extra_bytes.size());
}

inline void add_header(Digest& d, const Reader& reader) {
  const Header& h = reader.header();
  d.add(h.number_of_points), d.add(h.point_format.len()), d.add(h.bounds.min.x);
  d.add(h.bounds.max.z), d.add(h.transforms.x.scale), d.add(h.transforms.z.offset);
  for (const auto* records : {&h.vlrs, &h.evlrs}) {
    for (const Vlr& v : *records) {
      d.add(v.record_id);
      d.add_bytes(reinterpret_cast<const uint8_t*>(v.user_id.data()), v.user_id.size());
      d.add_bytes(v.data.data(), v.data.size());
    }
  }
  if (const LazVlr* laz = reader.laz_vlr()) {
    d.add(laz->chunk_size);
    for (const LazItem& item : laz->items) d.add(item.type), d.add(item.size);
  }
}

// Opens as Reader::open does, with the LAZ reader's read-ahead chosen here.
inline std::unique_ptr<Reader> open_for_exercise(const uint8_t* data, size_t size,
                                                 LazReadAhead read_ahead) {
  auto source = std::make_unique<MemorySource>(std::vector<uint8_t>(data, data + size));
  auto part = read_header_part(*source);
  if (!part) return nullptr;
  if (!part->header.point_format.is_compressed) {
    return make_las_reader(std::move(source), std::move(*part));
  }
  auto reader = make_laz_reader(std::move(source), std::move(*part), read_ahead);
  return reader ? std::move(*reader) : nullptr;
}

// What each read call gave: 0 end, 1 error, else the digest of the point or record.
inline std::vector<uint64_t> read_all(Reader& reader) {
  std::vector<uint8_t> record(reader.header().point_format.len());
  std::vector<uint64_t> outcomes;
  Point p;
  for (uint64_t i = 0; i < kExerciseReadLimit; ++i) {
    Digest d;
    // Both paths share the count and the chunk state: alternate them.
    auto got = i % 2 == 0 ? reader.read_point(p) : reader.read_record(record.data());
    if (!got) {
      outcomes.push_back(1);
      continue;
    }
    if (!*got) {
      outcomes.push_back(0);
      break;
    }
    if (i % 2 == 0) {
      add_point(d, p);
    } else {
      d.add_bytes(record.data(), record.size());
    }
    outcomes.push_back(d.value() | 2);
  }
  return outcomes;
}

// Whether a pass that reached the end accounts for every point of the header:
// each one read or passed over by a failed read, none twice.
inline bool counts_add_up(const Reader& reader, const std::vector<uint64_t>& outcomes) {
  const uint64_t announced = reader.header().number_of_points;
  if (reader.point_data_extent().readable > announced) return false;
  if (outcomes.empty() || outcomes.back() != 0) return true;  // stopped by the bound
  const auto good = static_cast<uint64_t>(
      std::count_if(outcomes.begin(), outcomes.end(), [](uint64_t o) { return o > 1; }));
  return good + reader.read_loss().points == announced;
}

// Reads the file in every way; false when the counts do not add up or the
// read-ahead disagrees with the reader's own decoding.
inline bool exercise_reader(const uint8_t* data, size_t size) {
  auto reader = open_for_exercise(data, size, LazReadAhead{.workers = 0, .min_points = 0});
  if (!reader) return true;
  Digest digest;
  add_header(digest, *reader);
  const auto serial = read_all(*reader);
  for (uint64_t outcome : serial) digest.add(outcome);
  digest.keep();
  if (!counts_add_up(*reader, serial)) return false;
  // The workers decode whole chunks up to the header's count, whatever is asked.
  if (reader->laz_vlr() == nullptr || reader->header().number_of_points > kExerciseReadLimit) {
    return true;
  }
  auto ahead = open_for_exercise(data, size, LazReadAhead{.workers = 2, .min_points = 0});
  return ahead != nullptr && read_all(*ahead) == serial;
}

}  // namespace las::test
