/*
 * Builds the status line and header text of each response. Every head begins with the status line
 * and the CORS headers and ends with the blank line, so any body follows directly.
 */
#include "http_response.hpp"

namespace kelvora::file_server {
namespace {

std::string head(std::string_view status_line) {
  std::string text;
  text.reserve(512);
  text.append(status_line).append("\r\n").append(CORS_HEADERS);
  return text;
}

}  // namespace

std::string no_content_head() {
  // No Content-Length is sent here; with Connection: close the client takes the closed connection
  // as the end of an empty body.
  return head("HTTP/1.1 204 No Content").append("\r\n");
}

std::string not_found_head() {
  return head("HTTP/1.1 404 Not Found").append("\r\n");
}

std::string whole_file_head(std::uint64_t length) {
  return head("HTTP/1.1 200 OK")
      .append("Content-Type: application/octet-stream\r\nContent-Length: ")
      .append(std::to_string(length))
      .append("\r\nAccept-Ranges: bytes\r\n\r\n");
}

// For bytes 100-199 of a 1000-byte file this gives Content-Length 100 and Content-Range bytes
// 100-199/1000.
std::string partial_content_head(const ByteRange& range, std::uint64_t length) {
  return head("HTTP/1.1 206 Partial Content")
      .append("Content-Type: application/octet-stream\r\nContent-Length: ")
      .append(std::to_string(range.size()))
      .append("\r\nContent-Range: bytes ")
      .append(std::to_string(range.first))
      .append("-")
      .append(std::to_string(range.last))
      .append("/")
      .append(std::to_string(length))
      .append("\r\nAccept-Ranges: bytes\r\n\r\n");
}

std::string range_not_satisfiable_head(std::uint64_t length) {
  return head("HTTP/1.1 416 Range Not Satisfiable")
      .append("Content-Range: bytes */")
      .append(std::to_string(length))
      .append("\r\n\r\n");
}

}  // namespace kelvora::file_server
