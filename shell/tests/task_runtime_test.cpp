#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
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
  std::atomic<int> finished{0};
  for (int i = 0; i < 6; ++i) {
    runtime.spawn([&] {
      ++blocked;
      {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return release; });
      }
      ++finished;
    });
  }
  // Owned by the task as well: it may still be inside set_value when the
  // waiter wakes.
  auto ran = std::make_shared<std::promise<void>>();
  runtime.spawn([ran] { ran->set_value(); });
  EXPECT_EQ(ran->get_future().wait_for(10s), std::future_status::ready);
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  // The tasks use this frame's mutex until they end: wait for that, not for
  // their start, before the frame goes.
  while (finished.load() < 6) std::this_thread::yield();
  EXPECT_EQ(blocked.load(), 6);
}

TEST(TaskRuntime, RunsEveryTaskOnce) {
  TaskRuntime runtime(3);
  constexpr int kTasks = 500;
  auto count = std::make_shared<std::atomic<int>>(0);
  auto all = std::make_shared<std::promise<void>>();
  for (int i = 0; i < kTasks; ++i) {
    runtime.spawn([count, all] {
      if (++*count == kTasks) all->set_value();
    });
  }
  ASSERT_EQ(all->get_future().wait_for(10s), std::future_status::ready);
  EXPECT_EQ(count->load(), kTasks);
}
