#pragma once
// An application handle that prints every event payload as one line (headless tools).

#include <cstdio>
#include <mutex>
#include <string>

#include "kelvora/app_handle.hpp"

namespace kelvora {

class PrintingAppHandle final : public AppHandle {
 public:
  explicit PrintingAppHandle(std::FILE* out) : out_(out) {}
  void emit(std::string_view, std::string payload_json) override {
    std::lock_guard guard(lock_);
    std::fputs(payload_json.c_str(), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
  }

 private:
  std::mutex lock_;
  std::FILE* out_;
};

}  // namespace kelvora
