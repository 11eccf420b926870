#pragma once
// The two readers behind Reader::open.

#include <cstdint>
#include <memory>
#include <utility>

#include "header_reader.hpp"
#include "las/reader.hpp"

namespace las {

// The counting both readers share: reads against the records the point data
// holds, and the points that failed reads passed over.
class ReadCount {
 public:
  ReadCount() = default;
  ReadCount(uint64_t announced, PointDataExtent extent)
      : announced_(announced), extent_(std::move(extent)) {}

  const PointDataExtent& extent() const { return extent_; }
  const ReadLoss& loss() const { return loss_; }

  // Whether a record is left to read: the one test a read makes.
  bool more() const { return taken_ < extent_.readable; }
  void take() { ++taken_; }
  // Records left after those taken.
  uint64_t left() const { return extent_.readable - taken_; }

  // A failed read: the record taken and `also` records after it are passed over.
  Error lose(Error e, uint64_t also = 0) {
    taken_ += also;
    note(1 + also, e);
    return e;
  }

  // The read after the last record held: the shortfall, once, as an error
  // that passes over every missing point; then the end.
  Result<bool> end() {
    if (shortfall_told_ || extent_.readable >= announced_) return false;
    shortfall_told_ = true;
    Error e = las_error(extent_.shortfall);
    note(announced_ - extent_.readable, e);
    return unexpected(std::move(e));
  }

 private:
  void note(uint64_t points, const Error& e) {
    if (loss_.points == 0) loss_.first_reason = e.message;
    loss_.points += points;
  }

  uint64_t announced_ = 0;
  PointDataExtent extent_;
  ReadLoss loss_;
  uint64_t taken_ = 0;
  bool shortfall_told_ = false;
};

// Uncompressed records straight from the source.
std::unique_ptr<Reader> make_las_reader(std::unique_ptr<Source> source, HeaderPart part);
// How a LAZ reader decodes ahead: with `workers` threads, once reads reach the
// points of a file that holds at least `min_points` of them in two chunks or more.
struct LazReadAhead {
  static unsigned default_workers();  // min(7, cores - 1)
  unsigned workers = default_workers();
  uint64_t min_points = 100000;
};

// LAZ records through the chunk decompressor; reads the LAZ record and chunk table.
Result<std::unique_ptr<Reader>> make_laz_reader(std::unique_ptr<Source> source, HeaderPart part,
                                                LazReadAhead read_ahead = {});

}  // namespace las
