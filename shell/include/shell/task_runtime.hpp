#pragma once
// The thread pool behind the asynchronous commands. A conversion holds its
// thread until its run ends, so the pool grows whenever no thread is idle:
// a cancel request never waits behind running conversions.

#include <cstddef>
#include <functional>
#include <memory>

namespace kelvora::shell {

class TaskRuntime {
 public:
  // `resident` threads stay for the life of the pool; extra ones end after
  // they have been idle for a while.
  explicit TaskRuntime(std::size_t resident = 0);  // 0: one per core
  ~TaskRuntime();                                  // does not wait for running tasks
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  void spawn(std::function<void()> task);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kelvora::shell
