#pragma once
// The two readers behind Reader::open.

#include <cstdint>
#include <memory>

#include "header_reader.hpp"
#include "las/reader.hpp"

namespace las {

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
