#pragma once
// Reading one request's line and header lines from a connection.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "kelvora/expected.hpp"

namespace kelvora::file_server {

// Bounds on what one local client can make a connection thread hold.
struct ConnectionLimits {
  std::size_t max_line_bytes = 8192;  // without the line feed
  std::size_t max_header_lines = 100;
  std::chrono::milliseconds idle_timeout{30'000};
};

struct Request {
  std::string method;                // empty when the request line has none
  std::string token;                 // the target without its leading slashes
  std::optional<std::string> range;  // value of the last Range line, trimmed
};

// Reads the request line and the header lines from `fd`, through a buffer of
// 8,192 bytes, stopping at the first blank line or the end of the stream.
// Anything after that is left unread. The error is the error line's text.
Expected<Request, std::string> read_request(int fd, const ConnectionLimits& limits);

}  // namespace kelvora::file_server
