#pragma once
// A test that runs its own file server.

#include <gtest/gtest.h>

#include <string>

#include "kelvora/file_server/file_server.hpp"
#include "kelvora/file_server/serve_url.hpp"
#include "server_harness.hpp"

namespace kelvora::file_server::testing {

class FileServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto started = start_file_server(store_);
    ASSERT_TRUE(started) << started.error();
    state_ = store_.get<FileServerState>();
    ASSERT_NE(state_, nullptr);
    idle_threads_ = count_threads();
  }

  // Registers `path` and returns the token of its URL.
  std::string register_path(const std::string& path) {
    std::string url = get_file_serve_url(*state_, path);
    return url.substr(url.rfind('/') + 1);
  }

  Response request(std::string_view raw) { return exchange(state_->port, raw); }

  Response get(const std::string& token, const std::string& extra_headers = "") {
    return request("GET /" + token + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra_headers + "\r\n");
  }

  // Every connection thread has ended (and written its error line, if any).
  bool server_idle() { return wait_for_thread_count(idle_threads_); }

  StateStore store_;
  FileServerState* state_ = nullptr;
  int idle_threads_ = 0;
  TempDir dir_;
};

}  // namespace kelvora::file_server::testing
