/*
 * Queues work from any thread for one draining thread; the wake callback fires once per batch, on
 * the first post after each drain, and work posted during a drain waits for the next.
 */
#include "shell/main_queue.hpp"

namespace kelvora::shell {

void MainQueue::post(std::function<void()> work) {
  bool wake = false;
  {
    std::lock_guard guard(lock_);
    pending_.push_back(std::move(work));
    if (!scheduled_) scheduled_ = wake = true;
  }
  if (wake) wake_();
}

void MainQueue::drain() {
  std::deque<std::function<void()>> batch;
  {
    std::lock_guard guard(lock_);
    batch.swap(pending_);
    scheduled_ = false;
  }
  for (auto& work : batch) work();
}

}  // namespace kelvora::shell
