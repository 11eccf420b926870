#pragma once
// The LAS part of a COPC file read at a stream position: the header block, the
// VLRs, the bytes up to the point data and the EVLRs.

#include <cstdint>
#include <vector>

#include "las/error.hpp"
#include "las/header.hpp"
#include "las/io.hpp"
#include "las/vlr.hpp"

namespace copc::detail {

struct LasBlock {
  las::RawHeader raw;
  std::vector<las::Vlr> vlrs;
  std::vector<uint8_t> vlr_padding;  // between the last VLR and the point data
};

// Reads from the source's position, which is `start`. Leaves the source at
// start + offset to point data.
las::Result<LasBlock> read_las_block(las::Source& source, uint64_t start);

// Reads the EVLRs the header announces (LAS 1.4, non-zero count and start).
// Stops quietly at the first record that cannot be reached or read.
std::vector<las::Vlr> read_evlrs(las::Source& source, uint64_t start, const las::RawHeader& raw);

// Reads n bytes, growing the result as they arrive, so that a size field never
// reserves more memory than the source actually holds.
las::Result<std::vector<uint8_t>> read_bounded(las::Source& source, uint64_t n);

}  // namespace copc::detail
