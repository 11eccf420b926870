#include "connection.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "byte_range.hpp"
#include "http_response.hpp"
#include "kelvora/file_server/file_server.hpp"
#include "kelvora/io_error.hpp"
#include "socket_io.hpp"

namespace kelvora::file_server {
namespace {

constexpr std::size_t kWholeFilePiece = 8192;
constexpr std::size_t kRangePiece = 65536;

struct Descriptors {
  int connection = -1;
  int reader = -1;
  int file = -1;

  // The file, the reading descriptor, then the connection.
  void close_all() {
    for (int* fd : {&file, &reader, &connection}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }
};

using StepResult = std::optional<std::string>;  // the error line's text, if any

StepResult send_head(int connection, const std::string& head) {
  auto sent = send_all(connection, head);
  if (!sent) return std::move(sent).error();
  return std::nullopt;
}

// Copies up to `count` bytes from the file's position, piece by piece; a file
// that has become shorter ends the body early without notice.
StepResult copy_body(int file, int connection, std::uint64_t count, std::span<char> buffer) {
  while (count > 0) {
    std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), count));
    ssize_t got = ::read(file, buffer.data(), want);
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_error_text(errno);
    }
    if (got == 0) break;
    auto sent = send_all(connection, buffer.data(), static_cast<std::size_t>(got));
    if (!sent) return std::move(sent).error();
    count -= static_cast<std::uint64_t>(got);
  }
  return std::nullopt;
}

StepResult set_idle_timeout(int socket, std::chrono::milliseconds timeout) {
  timeval tv{};
  tv.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  tv.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  if (::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
    return os_error_text(errno);
  }
  return std::nullopt;
}

// Opens a registered path for reading; nothing when it cannot be served as a
// file (missing, not permitted, not a valid path, not a regular file).
int open_registered_file(const std::string& path) {
  if (path.empty() || path.find('\0') != std::string::npos) return -1;
  // O_NONBLOCK keeps a FIFO at the path from stalling the open; it is
  // refused below like any other file that is not a regular one.
  return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
}

StepResult answer(const FileRegistry& files, Descriptors& fds, const ConnectionLimits& limits) {
  fds.reader = ::fcntl(fds.connection, F_DUPFD_CLOEXEC, 0);
  if (fds.reader < 0) return os_error_text(errno);
  if (auto failed = set_idle_timeout(fds.reader, limits.idle_timeout)) return failed;

  auto request = read_request(fds.reader, limits);
  if (!request) return std::move(request).error();

  if (request->method == "OPTIONS") return send_head(fds.connection, no_content_head());

  std::optional<std::string> path = files.path_of(request->token);
  if (!path) return send_head(fds.connection, not_found_head());
  fds.file = open_registered_file(*path);
  if (fds.file < 0) return send_head(fds.connection, not_found_head());

  struct stat info {};
  if (::fstat(fds.file, &info) != 0) return os_error_text(errno);
  if (!S_ISREG(info.st_mode)) return send_head(fds.connection, not_found_head());
  const auto length = static_cast<std::uint64_t>(info.st_size);
  const bool head_only = request->method == "HEAD";

  if (!request->range || !asks_for_bytes(*request->range)) {
    if (auto failed = send_head(fds.connection, whole_file_head(length))) return failed;
    if (head_only) return std::nullopt;
    std::array<char, kWholeFilePiece> buffer;
    // Never more than announced, even if the file has grown since.
    return copy_body(fds.file, fds.connection, length, buffer);
  }

  std::optional<ByteRange> range = resolve_byte_range(*request->range, length);
  if (!range) return send_head(fds.connection, range_not_satisfiable_head(length));
  if (::lseek(fds.file, static_cast<off_t>(range->first), SEEK_SET) < 0)
    return os_error_text(errno);
  if (auto failed = send_head(fds.connection, partial_content_head(*range, length))) return failed;
  if (head_only) return std::nullopt;
  std::array<char, kRangePiece> buffer;
  return copy_body(fds.file, fds.connection, range->size(), buffer);
}

}  // namespace

void serve_connection(std::shared_ptr<FileRegistry> files, int connection,
                      const ConnectionLimits& limits) {
  Descriptors fds{.connection = connection};
  StepResult failed = answer(*files, fds, limits);
  fds.close_all();
  if (failed) write_error_line(*failed);
  files.reset();
}

void handle_connection(std::shared_ptr<FileRegistry> files, int connection) {
  serve_connection(std::move(files), connection, ConnectionLimits{});
}

}  // namespace kelvora::file_server
