#pragma once
// An application handle that keeps every event in memory (tests and headless tools).

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kelvora/app_handle.hpp"

namespace kelvora {

class RecordingAppHandle final : public AppHandle {
 public:
  struct Event {
    std::string name;
    std::string payload;
  };

  void emit(std::string_view event, std::string payload_json) override {
    std::lock_guard guard(lock_);
    events_.push_back({std::string(event), std::move(payload_json)});
  }

  std::vector<Event> events() const {
    std::lock_guard guard(lock_);
    return events_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<Event> events_;
};

}  // namespace kelvora
