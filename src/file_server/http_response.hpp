#pragma once
// The heads of the file server's five responses.

#include <cstdint>
#include <string>
#include <string_view>

#include "byte_range.hpp"

namespace kelvora::file_server {

// Written into every response, so that any page may read the files it was
// given URLs for, by ranges.
inline constexpr std::string_view CORS_HEADERS =
    "Access-Control-Allow-Origin: *\r\n"
    "Access-Control-Allow-Methods: GET, HEAD, OPTIONS\r\n"
    "Access-Control-Allow-Headers: Range\r\n"
    "Access-Control-Expose-Headers: Content-Range, Content-Length, Accept-Ranges\r\n"
    "Connection: close\r\n";

std::string no_content_head();
std::string not_found_head();
std::string whole_file_head(std::uint64_t length);
std::string partial_content_head(const ByteRange& range, std::uint64_t length);
std::string range_not_satisfiable_head(std::uint64_t length);

}  // namespace kelvora::file_server
