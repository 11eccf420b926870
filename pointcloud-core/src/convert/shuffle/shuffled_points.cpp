/*
 * Hands the window's shuffled points to the writer one at a time, a batch of kBatchPoints at a
 * time. Small inputs are filled on the writer's thread in one reused batch; larger ones get a
 * producer thread that takes batches from free_, fills them and queues them in full_, while the
 * writer's thread returns each batch it has emptied. Counting, progress events and the end of the
 * stream stay on the writer's thread, and a batch's ending field carries the end, a cancel or a
 * failure across.
 */
#include "shuffled_points.hpp"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

#include "../conversion_events.hpp"

namespace pointcloud {

// Example: 1,000,000 announced points give a 100,000-point window and a progress step of 5,000;
// 50,000 give a 50,000 window and the 1,000 floor.
ShuffledPoints::ShuffledPoints(PointSource source, ProgressReporter& reporter,
                               std::string input_path, uint64_t announced)
    : window_(std::move(source), std::min(announced, kShuffleWindow)),
      reporter_(reporter),
      input_path_(std::move(input_path)),
      total_(announced),
      step_(std::max<uint64_t>(1000, announced / 200)) {}

ShuffledPoints::~ShuffledPoints() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

bool ShuffledPoints::next_shuffled_point(las::Point& out) {
  // An emptied batch with no ending means more points follow; one with an ending stops the stream,
  // even when it held no points.
  while (!ended_ && (current_ == nullptr || at_ == current_->count)) {
    if (current_ != nullptr && current_->ending != ShuffleBatch::Ending::None) {
      end_with(current_->ending);
    } else {
      take_next_batch();
    }
  }
  if (ended_) return false;
  count_emitted();
  std::swap(out, current_->points[at_++]);
  return true;
}

void ShuffledPoints::count_emitted() {
  ++emitted_;
  if (emitted_ - last_ >= step_) {
    last_ = emitted_;
    send_progress(reporter_, input_path_, pass_percent(emitted_, total_, 80.0, 15, 95), emitted_,
                  total_, "converting", "Writing COPC...");
  }
}

// The request that meets the ending: a cancel seen while taking a point for it
// still counts that request, as the end of an empty window does not.
void ShuffledPoints::end_with(ShuffleBatch::Ending ending) {
  using Ending = ShuffleBatch::Ending;
  // ended_ is set before the rethrow, so later calls return false instead of touching the failed
  // batch.
  ended_ = true;
  if (ending == Ending::CancelledStreaming) count_emitted();
  if (ending == Ending::CancelledFilling || ending == Ending::CancelledStreaming) {
    cancelled_ = true;
  }
  if (ending == Ending::Failed) std::rethrow_exception(current_->failure);
}

void ShuffledPoints::take_next_batch() {
  if (current_ == nullptr) {
    for (size_t i = 0; i < kBatches; ++i) {
      batches_.push_back(std::make_unique<ShuffleBatch>());
      batches_.back()->points.resize(kBatchPoints);
    }
    // Only an input larger than the window streams; a smaller one is read
    // whole into the window by the first request anyway.
    threaded_ = total_ > kShuffleWindow && start_thread();
    if (!threaded_) {
      // Without a thread one batch suffices: fill refills it on every request.
      batches_.resize(1);
      current_ = batches_.front().get();
    }
  }
  at_ = 0;
  if (!threaded_) {
    window_.fill(*current_);
    return;
  }
  std::unique_lock guard(lock_);
  // The emptied batch goes back before waiting, so the producer can refill it; on the first
  // request current_ is still null.
  if (current_ != nullptr) free_.push_back(current_);
  changed_.notify_all();
  // No stopping check is needed: the producer queues a batch with an ending before it returns, and
  // stopping_ is set only by the destructor.
  changed_.wait(guard, [&] { return !full_.empty(); });
  current_ = full_.front();
  full_.pop_front();
}

bool ShuffledPoints::start_thread() {
  for (auto& b : batches_) free_.push_back(b.get());
  try {
    thread_ = std::thread([this] { produce(); });
  } catch (const std::system_error&) {
    free_.clear();
    return false;  // the shuffle then runs on the writer's thread
  }
  return true;
}

void ShuffledPoints::produce() {
  for (;;) {
    ShuffleBatch* batch = nullptr;
    {
      std::unique_lock guard(lock_);
      changed_.wait(guard, [&] { return stopping_ || !free_.empty(); });
      if (stopping_) return;
      batch = free_.back();
      free_.pop_back();
    }
    try {
      window_.fill(*batch);
    } catch (...) {
      // The failure travels in the batch, so end_with rethrows it on the writer's thread.
      batch->ending = ShuffleBatch::Ending::Failed;
      batch->failure = std::current_exception();
    }
    const bool last = batch->ending != ShuffleBatch::Ending::None;
    {
      std::lock_guard guard(lock_);
      full_.push_back(batch);
    }
    changed_.notify_all();
    if (last) return;
  }
}

}  // namespace pointcloud
