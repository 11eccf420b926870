#pragma once
// Writing to connections and to standard error.

#include <cstddef>
#include <string>
#include <string_view>

#include "kelvora/expected.hpp"

namespace kelvora::file_server {

// Writes all of `data` to the socket, unbuffered. A peer that has gone gives
// an error (never SIGPIPE).
Expected<void, std::string> send_all(int socket, const char* data, std::size_t size);

inline Expected<void, std::string> send_all(int socket, std::string_view text) {
  return send_all(socket, text.data(), text.size());
}

// "file_server: {message}" and a line feed on standard error, in one write so
// that lines of different connections never mix.
void write_error_line(std::string_view message);

}  // namespace kelvora::file_server
