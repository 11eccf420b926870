#pragma once
// A small pool of threads that run one batch of indexed tasks at a time.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace copc::detail {

class WorkerPool {
 public:
  using Task = std::function<void(size_t worker, size_t index)>;

  explicit WorkerPool(size_t threads);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  size_t size() const { return threads_.size(); }

  // Runs task(worker, i) for every i in [0, count), indices handed out in
  // increasing order; returns at once. One batch at a time.
  void start(size_t count, Task task);
  // Returns when every task of the running batch has finished.
  void wait();

 private:
  void run(size_t worker);

  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  Task task_;
  size_t count_ = 0;
  size_t next_ = 0;
  size_t busy_ = 0;
  bool stop_ = false;
};

}  // namespace copc::detail
