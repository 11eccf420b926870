#pragma once
// Work handed to the main thread from any thread, run there in the order it
// was posted. Posting never waits for the main thread.

#include <deque>
#include <functional>
#include <mutex>

namespace kelvora::shell {

class MainQueue {
 public:
  // `wake` asks the main loop to call drain() soon; called from any thread,
  // at most once per batch.
  explicit MainQueue(std::function<void()> wake) : wake_(std::move(wake)) {}

  void post(std::function<void()> work);

  // Main thread: runs everything posted so far, in order.
  void drain();

 private:
  std::function<void()> wake_;
  std::mutex lock_;
  std::deque<std::function<void()>> pending_;
  bool scheduled_ = false;
};

}  // namespace kelvora::shell
