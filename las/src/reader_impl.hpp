#pragma once
// The two readers behind Reader::open.

#include <memory>

#include "header_reader.hpp"
#include "las/reader.hpp"

namespace las {

// Uncompressed records straight from the source.
std::unique_ptr<Reader> make_las_reader(std::unique_ptr<Source> source, HeaderPart part);
// LAZ records through the chunk decompressor; reads the LAZ record and chunk table.
Result<std::unique_ptr<Reader>> make_laz_reader(std::unique_ptr<Source> source, HeaderPart part);

}  // namespace las
