/*
 * Loops send and write until every byte is out, retrying after signal interruptions.
 */
#include "socket_io.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "kelvora/io_error.hpp"

namespace kelvora::file_server {

Expected<void, std::string> send_all(int socket, const char* data, std::size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with EPIPE rather than raise SIGPIPE.
    ssize_t n = ::send(socket, data, size, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(os_error_text(errno));
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return {};
}

void write_error_line(std::string_view message) {
  std::string line = "file_server: ";
  line.append(message).push_back('\n');
  const char* data = line.data();
  std::size_t size = line.size();
  while (size > 0) {
    ssize_t n = ::write(STDERR_FILENO, data, size);
    if (n < 0 && errno == EINTR) continue;
    // A failed or zero-byte write to standard error ends quietly, since there is nowhere left to
    // report it.
    if (n <= 0) return;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
}

}  // namespace kelvora::file_server
