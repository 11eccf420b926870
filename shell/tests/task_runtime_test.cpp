#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include "shell/task_runtime.hpp"

using kelvora::shell::TaskRuntime;
using namespace std::chrono_literals;

// Runs that block their thread (as conversions do while their worker runs)
// must not keep a later call, such as a cancel, from running.
TEST(TaskRuntime, BlockedTasksNeverStarveNewOnes) {
  TaskRuntime runtime(2);
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  std::atomic<int> blocked{0};
  for (int i = 0; i < 6; ++i) {
    runtime.spawn([&] {
      ++blocked;
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return release; });
    });
  }
  std::promise<void> ran;
  runtime.spawn([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(10s), std::future_status::ready);
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  while (blocked.load() < 6) std::this_thread::yield();
}

TEST(TaskRuntime, RunsEveryTaskOnce) {
  TaskRuntime runtime(3);
  constexpr int kTasks = 500;
  std::atomic<int> count{0};
  std::promise<void> all;
  for (int i = 0; i < kTasks; ++i) {
    runtime.spawn([&] {
      if (++count == kTasks) all.set_value();
    });
  }
  ASSERT_EQ(all.get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(count.load(), kTasks);
}
