#pragma once
// The pause of the accept loop after failed accepts, so that a lasting
// failure (out of descriptors) does not spin a core.

#include <algorithm>
#include <chrono>

namespace kelvora::file_server {

class AcceptBackoff {
 public:
  static constexpr std::chrono::milliseconds kFirst{2};
  static constexpr std::chrono::milliseconds kMax{100};

  // The pause before the next try after one more failure in a row.
  std::chrono::milliseconds after_failure() {
    std::chrono::milliseconds pause = next_;
    next_ = std::min(next_ * 2, kMax);
    return pause;
  }

  void after_success() { next_ = kFirst; }

 private:
  std::chrono::milliseconds next_ = kFirst;
};

}  // namespace kelvora::file_server
