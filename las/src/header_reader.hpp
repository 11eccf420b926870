#pragma once
// Reads the header part of a LAS file: header block, VLRs, the bytes up to the
// point data and the EVLRs. Every length read from the file is checked against
// the file's size before anything is allocated for it.

#include <cstdint>

#include "las/header.hpp"
#include "las/io.hpp"

namespace las {

struct HeaderPart {
  Header header;
  uint64_t start = 0;             // source position of the signature
  uint64_t point_data_start = 0;  // absolute source position of the first record
  uint64_t file_size = 0;         // source size
};

// Reads from the source's current position. Errors are of kind Las (an I/O
// failure keeps its own text).
Result<HeaderPart> read_header_part(Source& source);

}  // namespace las
