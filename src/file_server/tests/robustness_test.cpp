/*
 * Pushes the server past its limits and checks that it either drops the connection with one
 * "file_server: " line on standard error or keeps serving. The cases cover line lengths, header
 * counts, invalid UTF-8, silent clients, clients leaving mid-body, offsets past 2 GiB and an
 * accept loop whose accepts keep failing. Several tests call serve_connection or accept_loop
 * directly on sockets they set up themselves, without the fixture's server.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "connection.hpp"
#include "server_fixture.hpp"

namespace kelvora::file_server::testing {
namespace {

// The minus one leaves room for the CR, which counts toward content_bytes. For example,
// with_pad(10, "X-Pad: ") gives 7 + 2 'x' + CR = 10 bytes before the LF. content_bytes must exceed
// start.size().
std::string with_pad(std::size_t content_bytes, const std::string& start) {
  // A header line whose bytes before the line feed number `content_bytes`.
  return start + std::string(content_bytes - start.size() - 1, 'x') + "\r\n";
}

TEST_F(FileServerTest, OverlongOrTooManyLinesEndTheConnection) {
  std::string token = register_path(dir_.write_file("ten.bin", "0123456789"));
  const std::string request_line = "GET /" + token + " HTTP/1.1\r\n";
  struct Case {
    std::string request;
    std::string error;  // empty: served
  };
  auto headers = [](int n) {
    std::string lines;
    for (int i = 0; i < n; ++i) lines += "X-Header-" + std::to_string(i) + ": value\r\n";
    return lines;
  };
  // 8192 bytes before the LF, CR included, are allowed and 8193 are not, for the request line and
  // header lines alike. A request line that never ends fails the same way. 100 header lines pass
  // and 101 do not. A stray 0xFF byte or an overlong encoding ends the connection as invalid
  // UTF-8.
  const std::vector<Case> cases = {
      {request_line + with_pad(8192, "X-Pad: ") + "\r\n", ""},
      {request_line + with_pad(8193, "X-Pad: ") + "\r\n", "header line longer than 8192 bytes"},
      {with_pad(8192, "GET /" + token + " HTTP/1.1 ") + "\r\n", ""},
      {with_pad(8193, "GET /" + token + " HTTP/1.1 ") + "\r\n",
       "request line longer than 8192 bytes"},
      {"GET /" + token + std::string(20000, ' '), "request line longer than 8192 bytes"},
      {request_line + headers(100) + "\r\n", ""},
      {request_line + headers(101) + "\r\n", "more than 100 header lines"},
      {"GET /" + token + "\xFF HTTP/1.1\r\n\r\n", "stream did not contain valid UTF-8"},
      {request_line + "X-Bad: \xC0\xAF\r\n\r\n", "stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error.empty() ? "served" : c.error);
    StderrCapture captured;
    Response r = request(c.request);
    // The error line is written by the connection thread, so the capture is read only after every
    // such thread has ended.
    ASSERT_TRUE(server_idle());
    if (c.error.empty()) {
      EXPECT_EQ(r.status_line, "HTTP/1.1 200 OK");
      EXPECT_EQ(captured.text(), "");
    } else {
      // A refused request gets no bytes at all, not even a status line; the only trace is the
      // single error line.
      EXPECT_EQ(r.raw, "");
      EXPECT_EQ(captured.text(), "file_server: " + c.error + "\n");
    }
  }
}

// A connected pair of sockets on 127.0.0.1: {client, server side}.
std::pair<int, int> loopback_pair() {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // The port stays 0, so bind lets the kernel choose one, which getsockname then reads back.
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  EXPECT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  EXPECT_EQ(::listen(listener, 1), 0);
  EXPECT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
  int client = connect_loopback(ntohs(address.sin_port));
  // The client's connect has already completed against the backlog of 1, so this accept returns at
  // once.
  int server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  ::close(listener);
  return {client, server};
}

TEST(ServeConnection, SilentClientIsDroppedAfterTheIdleTimeOut) {
  ConnectionLimits limits;
  limits.idle_timeout = std::chrono::milliseconds(200);
  // Three ways of stalling: sending nothing, stopping inside the request line, and stopping inside
  // a header.
  for (std::string sent : {"", "GET /abc", "GET /abc HTTP/1.1\r\nRange: bytes"}) {
    SCOPED_TRACE(sent);
    StderrCapture captured;
    auto [client, server] = loopback_pair();
    ASSERT_EQ(::send(client, sent.data(), sent.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(sent.size()));
    std::thread serving(
        [&, fd = server] { serve_connection(std::make_shared<FileRegistry>(), fd, limits); });
    serving.join();  // returns only because of the time-out
    char byte;
    EXPECT_EQ(::recv(client, &byte, 1, 0), 0);  // closed without a response
    ::close(client);
    EXPECT_EQ(captured.text(), "file_server: client sent nothing within the idle time-out\n");
  }
}

TEST_F(FileServerTest, ClientLeavingMidBodyEndsOnlyItsConnection) {
  struct sigaction current {};
  ASSERT_EQ(::sigaction(SIGPIPE, nullptr, &current), 0);
  // The server must ignore SIGPIPE; otherwise writing to a socket the client has closed would kill
  // the whole test process.
  EXPECT_EQ(current.sa_handler, SIG_IGN);

  std::filesystem::path big = dir_.path() / "big.bin";
  {
    int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // A 256 MiB (268435456-byte) file of zeros made by ftruncate. The client reads at most 4096
    // bytes and closes, so most of the body is still unsent.
    ASSERT_EQ(::ftruncate(fd, 256 << 20), 0);
    ::close(fd);
  }
  std::string token = register_path(big.string());
  StderrCapture captured;
  // Both the whole-file path and an open-ended range are cut off this way.
  for (const std::string& range : {std::string(), std::string("Range: bytes=1000-\r\n")}) {
    int fd = connect_loopback(state_->port);
    std::string req = "GET /" + token + " HTTP/1.1\r\n" + range + "\r\n";
    ASSERT_EQ(::send(fd, req.data(), req.size(), MSG_NOSIGNAL), static_cast<ssize_t>(req.size()));
    char buffer[4096];
    ASSERT_GT(::recv(fd, buffer, sizeof buffer, 0), 0);
    ::close(fd);
  }
  ASSERT_TRUE(server_idle());
  std::string errors = captured.text();
  EXPECT_TRUE(errors.starts_with("file_server: ")) << errors;
  // Each broken send is logged with the operating system's error code.
  EXPECT_NE(errors.find("(os error "), std::string::npos) << errors;

  // The server still answers afterwards: the last five bytes of 268435456 are offsets 268435451 to
  // 268435455, all zero.
  Response after = get(token, "Range: bytes=-5\r\n");
  EXPECT_EQ(after.headers["Content-Range"], "bytes 268435451-268435455/268435456");
  EXPECT_EQ(after.body, std::string(5, '\0'));
}

TEST_F(FileServerTest, RangeNearTheEndOfASparseFileBeyondTwoGiB) {
  // 2^31 = 2147483648. The 16-byte marker written there makes the file 2147483664 bytes, most of
  // it a hole.
  constexpr std::uint64_t kMarkerAt = 1ull << 31;
  const std::string marker = "end of the file.";
  std::filesystem::path sparse = dir_.path() / "sparse.bin";
  {
    int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, marker.data(), marker.size(), static_cast<off_t>(kMarkerAt)),
              static_cast<ssize_t>(marker.size()));
    ::close(fd);
  }
  std::string token = register_path(sparse.string());

  Response tail = get(token, "Range: bytes=2147483648-\r\n");
  // The last byte is 2147483648 + 16 - 1 = 2147483663.
  EXPECT_EQ(tail.headers["Content-Range"], "bytes 2147483648-2147483663/2147483664");
  EXPECT_EQ(tail.body, marker);
  Response suffix = get(token, "Range: bytes=-5\r\n");
  EXPECT_EQ(suffix.headers["Content-Range"], "bytes 2147483659-2147483663/2147483664");
  EXPECT_EQ(suffix.body, "file.");
  Response across = get(token, "Range: bytes=2147483646-2147483649\r\n");
  // Offsets 2147483646 and 2147483647 lie in the hole, and the next two are the marker's first
  // letters.
  EXPECT_EQ(across.body, std::string("\0\0en", 4));
  Response head = request("HEAD /" + token + " HTTP/1.1\r\n\r\n");
  EXPECT_EQ(head.headers["Content-Length"], "2147483664");
}

// While accepting keeps failing (as when descriptors run out), the loop must
// neither spin nor give up. A bound socket that is not yet listening fails
// every accept at once, until listen() is called.
TEST(AcceptLoop, WaitsOutFailingAcceptsWithoutSpinning) {
  TempDir dir;
  auto files = std::make_shared<FileRegistry>();
  ASSERT_TRUE(files->add("abcdefghijklmnopqrstuvwx", dir.write_file("ten.bin", "0123456789")));
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), size), 0);
  // The chosen port is read now, while accepts still fail because listen has not been called.
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);

  // Detached: the loop runs for the rest of the process and owns nothing the test later frees.
  std::thread(accept_loop, files, listener).detach();
  rusage before{};
  ::getrusage(RUSAGE_SELF, &before);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  rusage after{};
  ::getrusage(RUSAGE_SELF, &after);
  auto cpu_us = [](const rusage& u) {
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1'000'000LL + u.ru_utime.tv_usec +
           u.ru_stime.tv_usec;
  };
  // RUSAGE_SELF counts the whole process, so over 500 ms of waiting the loop may use at most 200
  // ms of CPU, under 40%.
  EXPECT_LT(cpu_us(after) - cpu_us(before), 200'000) << "the accept loop spun";

  // Once the socket listens, the same loop must accept and serve, which shows that it did not give
  // up during the failures.
  ASSERT_EQ(::listen(listener, 128), 0);
  Response r = exchange(ntohs(address.sin_port), "GET /abcdefghijklmnopqrstuvwx HTTP/1.1\r\n\r\n");
  EXPECT_EQ(r.status_line, "HTTP/1.1 200 OK");
  EXPECT_EQ(r.body, "0123456789");
}

}  // namespace
}  // namespace kelvora::file_server::testing
