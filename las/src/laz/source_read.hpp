#pragma once
// Whole reads from a Source, with the LAZ layer's error texts.

#include <cstddef>
#include <cstdint>

#include "kelvora/io_error.hpp"
#include "las/error.hpp"
#include "las/io.hpp"

namespace las::laz {

// Reads exactly n bytes; a short read is "IoError: failed to fill whole buffer".
inline Result<void> read_fully(Source& source, uint8_t* dst, size_t n) {
  while (n > 0) {
    auto got = source.read(dst, n);
    if (!got) return unexpected(laz_io_error(got.error().message));
    if (*got == 0) return unexpected(laz_io_error(kelvora::kUnexpectedEofText));
    dst += *got;
    n -= *got;
  }
  return {};
}

}  // namespace las::laz
