/*
 * Gives the tests a minimal HTTP client over loopback TCP, a splitter for raw responses, counts of
 * the process's threads and open descriptors read from /proc/self, a redirect of standard error
 * into a file, and a temporary directory that removes itself. exchange connects, sends the whole
 * request, closes its sending side, reads until the server closes and hands the bytes to
 * parse_response. wait_for_thread_count polls count_threads so that a test can tell when every
 * connection thread has finished.
 */
#include "server_harness.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace kelvora::file_server::testing {
namespace {

int count_entries(const char* dir) {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) ++n;
  return n;
}

}  // namespace

// Without a blank line only raw is filled. Header lines are split at the first ": ", so a line
// without that space is dropped, and a repeated name keeps its last value.
Response parse_response(std::string raw) {
  Response response;
  response.raw = raw;
  std::size_t end = raw.find("\r\n\r\n");
  if (end == std::string::npos) return response;
  response.head = raw.substr(0, end + 4);
  response.body = raw.substr(end + 4);
  std::istringstream lines(raw.substr(0, end));
  std::string line;
  std::getline(lines, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  response.status_line = line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t colon = line.find(": ");
    if (colon != std::string::npos)
      response.headers[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return response;
}

int connect_loopback(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    throw std::runtime_error("connect");
  }
  // SO_RCVTIMEO makes a recv that waits 10 seconds return an error, which ends the read loop in
  // exchange.
  timeval tv{.tv_sec = 10, .tv_usec = 0};  // a stuck server fails the test, not hangs it
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

Response exchange(std::uint16_t port, std::string_view request) {
  int fd = connect_loopback(port);
  std::size_t sent = 0;
  while (sent < request.size()) {
    ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    // A failed send stops sending, but whatever the server already answered is still read.
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  std::string raw;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    raw.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return parse_response(std::move(raw));
}

int count_threads() {
  return count_entries("/proc/self/task");
}

int count_open_descriptors() {
  return count_entries("/proc/self/fd");
}

bool wait_for_thread_count(int count) {
  // 500 polls of 10 ms each give up after about five seconds.
  for (int i = 0; i < 500; ++i) {
    if (count_threads() == count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

StderrCapture::StderrCapture() {
  // The name depends only on the process id, so only one capture may be alive at a time; a second
  // one would truncate and share the same file.
  path_ = std::filesystem::temp_directory_path() /
          ("file_server_stderr_" + std::to_string(::getpid()) + ".txt");
  int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot capture standard error");
  // Keeps a copy of the real standard error so that the destructor can put it back before removing
  // the file.
  saved_ = ::dup(STDERR_FILENO);
  ::dup2(fd, STDERR_FILENO);
  ::close(fd);
}

StderrCapture::~StderrCapture() {
  ::dup2(saved_, STDERR_FILENO);
  ::close(saved_);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

// Reads the file anew on each call, so it returns everything written up to that moment.
std::string StderrCapture::text() const {
  std::ifstream in(path_, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TempDir::TempDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "kelvora_file_server_XXXXXX").string();
  // mkdtemp fills in the XXXXXX in place, so pattern then holds the new directory's path.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TempDir::write_file(const std::string& name, std::string_view content) const {
  std::filesystem::path file = path_ / name;
  // Truncating makes a second write replace the old content. The stream is closed when the
  // function returns, so the bytes are on disk before the caller goes on.
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  return file;
}

}  // namespace kelvora::file_server::testing
