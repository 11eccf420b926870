/*
 * Reads a request line and header lines from a descriptor through a fixed buffer, one line at a
 * time. It keeps only the method, the target without leading slashes and the last Range value.
 * Each line is bounded in length and must be valid UTF-8, and header lines are bounded in number.
 * A read that times out becomes an error text.
 */
#include "request_reader.hpp"

#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "kelvora/io_error.hpp"
#include "utf8_text.hpp"

namespace kelvora::file_server {
namespace {

constexpr std::string_view kRangePrefix = "range:";

class LineReader {
 public:
  LineReader(int fd, std::size_t max_line_bytes) : fd_(fd), max_line_bytes_(max_line_bytes) {}

  // The next line with its line feed, or the rest of the stream when it ends
  // first (empty at the end). `what` names the line in errors.
  Expected<std::string, std::string> read_line(std::string_view what) {
    std::string line;
    for (;;) {
      if (pos_ == end_) {
        auto filled = fill();
        if (!filled) return unexpected(std::move(filled).error());
        if (*filled == 0) break;
      }
      const char* start = buffer_.data() + pos_;
      // The search stops at the buffered end, so a line spanning several reads is assembled over
      // several turns.
      const void* found = std::memchr(start, '\n', end_ - pos_);
      std::size_t take = found ? static_cast<const char*>(found) - start + 1 : end_ - pos_;
      line.append(start, take);
      pos_ += take;
      // Only content counts against the limit, so a line of exactly max_line_bytes plus its line
      // feed passes; the check after each piece stops an endless line within one buffer past the
      // limit.
      std::size_t content = found ? line.size() - 1 : line.size();
      if (content > max_line_bytes_) {
        return unexpected(std::string(what) + " longer than " + std::to_string(max_line_bytes_) +
                          " bytes");
      }
      if (found) break;
    }
    // Checking the whole line judges a multi-byte character split between two reads as a whole.
    if (!is_valid_utf8(line)) return unexpected(std::string("stream did not contain valid UTF-8"));
    return line;
  }

 private:
  Expected<std::size_t, std::string> fill() {
    for (;;) {
      ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
      if (n >= 0) {
        pos_ = 0;
        end_ = static_cast<std::size_t>(n);
        return end_;
      }
      if (errno == EINTR) continue;
      // With SO_RCVTIMEO set on the descriptor, a read that waits past the time-out fails with
      // EAGAIN or EWOULDBLOCK.
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        return unexpected(std::string("client sent nothing within the idle time-out"));
      }
      return unexpected(os_error_text(errno));
    }
  }

  int fd_;
  std::size_t max_line_bytes_;
  std::array<char, 8192> buffer_{};
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

bool is_range_line(std::string_view line) {
  if (line.size() < kRangePrefix.size()) return false;
  for (std::size_t i = 0; i < kRangePrefix.size(); ++i) {
    // The cast to unsigned char keeps tolower defined for bytes above 127; "RANGE:" and "Range:"
    // both match.
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
    if (lower != kRangePrefix[i]) return false;
  }
  return true;
}

}  // namespace

Expected<Request, std::string> read_request(int fd, const ConnectionLimits& limits) {
  LineReader reader(fd, limits.max_line_bytes);
  Request request;

  auto request_line = reader.read_line("request line");
  if (!request_line) return unexpected(std::move(request_line).error());
  std::vector<std::string_view> pieces = split_whitespace(*request_line);
  if (!pieces.empty()) request.method = pieces[0];
  if (pieces.size() > 1) {
    std::string_view target = pieces[1];
    while (!target.empty() && target.front() == '/') target.remove_prefix(1);
    request.token = target;
  }

  for (std::size_t count = 0;; ++count) {
    auto line = reader.read_line("header line");
    if (!line) return unexpected(std::move(line).error());
    // A whitespace-only line such as "\r\n" ends the headers, and so does the end of the stream,
    // which read_line returns as an empty line.
    if (trim_whitespace(*line).empty()) break;
    // The check comes after the blank-line test, so exactly max_header_lines headers pass and one
    // more fails.
    if (count == limits.max_header_lines) {
      return unexpected("more than " + std::to_string(limits.max_header_lines) + " header lines");
    }
    if (is_range_line(*line)) {
      request.range =
          std::string(trim_whitespace(std::string_view(*line).substr(kRangePrefix.size())));
    }
  }
  return request;
}

}  // namespace kelvora::file_server
