/*
 * Runs one batch of indexed tasks at a time on a fixed set of threads. The threads sleep on wake_
 * until start() sets a count. Each then claims the next index under the mutex and runs the task
 * unlocked. The thread that finishes last signals done_, which wait() blocks on.
 */
#include "compressor/worker_pool.hpp"

namespace copc::detail {

WorkerPool::WorkerPool(size_t threads) {
  threads_.reserve(threads);
  for (size_t w = 0; w < threads; ++w) threads_.emplace_back([this, w] { run(w); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::start(size_t count, Task task) {
  {
    std::lock_guard lock(mutex_);
    task_ = std::move(task);
    count_ = count;
    next_ = 0;
  }
  wake_.notify_all();
}

void WorkerPool::wait() {
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return next_ >= count_ && busy_ == 0; });
  task_ = nullptr;
}

void WorkerPool::run(size_t worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || next_ < count_; });
    if (stop_) return;
    const size_t index = next_++;
    ++busy_;
    Task& task = task_;
    lock.unlock();
    // The task runs without the lock held, so other threads can claim and run indices at the same
    // time.
    task(worker, index);
    lock.lock();
    --busy_;
    if (next_ >= count_ && busy_ == 0) done_.notify_all();
  }
}

}  // namespace copc::detail
