#pragma once
// Working out which bytes of a file a Range header value asks for.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvora::file_server {

// First and last byte, both inclusive.
struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  std::uint64_t size() const { return last - first + 1; }
};

// Whether a Range value is served as a range at all (else the whole file).
bool asks_for_bytes(std::string_view range_value);

// The range that `range_value` (which asks_for_bytes) selects from a file of
// `length` bytes, or nothing when it cannot be satisfied (answered 416). Only
// one range is served: a list becomes its first start to the end of the file.
std::optional<ByteRange> resolve_byte_range(std::string_view range_value, std::uint64_t length);

}  // namespace kelvora::file_server
