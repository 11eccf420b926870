#include "shell/task_runtime.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace kelvora::shell {

struct TaskRuntime::State {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> tasks;
  std::size_t resident = 0;
  std::size_t threads = 0;
  std::size_t idle = 0;
  bool stopping = false;
};

namespace {

constexpr auto kExtraThreadIdle = std::chrono::seconds(30);

void worker(std::shared_ptr<TaskRuntime::State> s) {
  std::unique_lock guard(s->lock);
  while (true) {
    ++s->idle;
    bool timed_out = false;
    while (s->tasks.empty() && !s->stopping && !timed_out) {
      if (s->threads > s->resident) {
        timed_out = s->wake.wait_for(guard, kExtraThreadIdle) == std::cv_status::timeout &&
                    s->tasks.empty();
      } else {
        s->wake.wait(guard);
      }
    }
    --s->idle;
    if (s->tasks.empty()) {  // stopping, or an extra thread with nothing to do
      --s->threads;
      return;
    }
    auto task = std::move(s->tasks.front());
    s->tasks.pop_front();
    guard.unlock();
    task();
    task = nullptr;  // release what the task held before waiting again
    guard.lock();
  }
}

}  // namespace

TaskRuntime::TaskRuntime(std::size_t resident) : state_(std::make_shared<State>()) {
  if (resident == 0) resident = std::max(2u, std::thread::hardware_concurrency());
  state_->resident = resident;
}

TaskRuntime::~TaskRuntime() {
  std::lock_guard guard(state_->lock);
  state_->stopping = true;
  state_->wake.notify_all();
}

void TaskRuntime::spawn(std::function<void()> task) {
  std::lock_guard guard(state_->lock);
  state_->tasks.push_back(std::move(task));
  // Every queued task gets a thread of its own if none is idle.
  if (state_->tasks.size() > state_->idle) {
    ++state_->threads;
    try {
      std::thread(worker, state_).detach();
    } catch (const std::system_error&) {
      // Out of threads: the task waits for one of the running ones.
      --state_->threads;
    }
  } else {
    state_->wake.notify_one();
  }
}

}  // namespace kelvora::shell
