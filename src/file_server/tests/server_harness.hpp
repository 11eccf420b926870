#pragma once
// A running file server and a plain HTTP client for tests over real sockets.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "kelvora/file_server/file_server_state.hpp"
#include "kelvora/state_store.hpp"

namespace kelvora::file_server::testing {

struct Response {
  std::string raw;   // everything the server sent
  std::string head;  // up to and including the blank line
  std::string status_line;
  std::map<std::string, std::string> headers;  // as written
  std::string body;
};

Response parse_response(std::string raw);

int connect_loopback(std::uint16_t port);

// Sends `request`, closes the sending side, reads until the server closes.
Response exchange(std::uint16_t port, std::string_view request);

int count_threads();
int count_open_descriptors();

// Waits (at most a few seconds) until the process runs `count` threads;
// returns whether it does.
bool wait_for_thread_count(int count);

// Standard error sent to a file while alive.
class StderrCapture {
 public:
  StderrCapture();
  ~StderrCapture();
  StderrCapture(const StderrCapture&) = delete;
  StderrCapture& operator=(const StderrCapture&) = delete;
  std::string text() const;

 private:
  std::filesystem::path path_;
  int saved_ = -1;
};

// A fresh temporary directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path write_file(const std::string& name, std::string_view content) const;

 private:
  std::filesystem::path path_;
};

}  // namespace kelvora::file_server::testing
