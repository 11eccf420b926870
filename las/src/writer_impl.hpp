#pragma once
// Shared parts of the LAS and LAZ writers.

#include <memory>
#include <string>

#include "las/writer.hpp"

namespace las {

// Writes the header block and VLRs of `header` at the file's start.
Result<void> write_header_block(OutputFile& file, const Header& header, uint64_t first_evlr);
// Writes the header's EVLRs at the current position; gives where they start.
Result<uint64_t> write_evlrs(OutputFile& file, const Header& header);

Result<std::unique_ptr<Writer>> make_laz_writer(std::unique_ptr<OutputFile> file, Header header);

}  // namespace las
