#pragma once
// Shared parts of the LAS and LAZ writers.

#include <memory>
#include <string>
#include <vector>

#include "las/writer.hpp"

namespace las {

// Writes the header block and VLRs of `header` at the file's start.
Result<void> write_header_block(OutputFile& file, const Header& header, uint64_t first_evlr);
// Writes the header's EVLRs at the current position; gives where they start.
Result<uint64_t> write_evlrs(OutputFile& file, const Header& header);

// Encodes `p` into `record`, counts it in `header` (bounds start at the first
// point) and appends the record to `pending`.
Result<void> append_point(const Point& p, Header& header, std::vector<uint8_t>& record,
                          std::vector<uint8_t>& pending);

Result<std::unique_ptr<Writer>> make_laz_writer(std::unique_ptr<OutputFile> file, Header header);

}  // namespace las
