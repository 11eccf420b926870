/*
 * Spreads a scan's coordinate transforms over worker threads, one per transformer. The scan's
 * thread fills filling_ and hand_over moves each full batch into queued_, from which any worker
 * takes it, and workers return emptied vectors to spare_ for reuse. lock_ and changed_ guard the
 * queue, spare_, busy_, stopping_ and failure_, while each Worker's result is written only by its
 * own thread. finish waits until the queue is empty and no batch is in flight, then merges the
 * per-worker results.
 */
#include "scan_transforms.hpp"

#include <limits>
#include <system_error>
#include <utility>

namespace pointcloud {

// Every coordinate compared against these corners in finish's merge replaces them, so a worker
// that widened nothing leaves the merged bounds unchanged.
kelvora::Bounds empty_scan_bounds() {
  constexpr double kMax = std::numeric_limits<double>::max();
  return {{kMax, kMax, kMax}, {-kMax, -kMax, -kMax}};
}

// Each Worker has its own allocation, so the raw pointer captured by its thread stays valid.
std::unique_ptr<ScanTransforms> ScanTransforms::start(std::vector<crs::Transformer> transformers) {
  if (transformers.empty()) return nullptr;
  std::unique_ptr<ScanTransforms> pool(new ScanTransforms());
  pool->filling_.reserve(kBatch);
  for (auto& t : transformers) {
    pool->workers_.push_back(std::make_unique<Worker>(
        Worker{std::move(t), TransformedBounds{empty_scan_bounds(), 0, 0}, {}}));
  }
  try {
    for (auto& w : pool->workers_) {
      w->thread = std::thread([p = pool.get(), worker = w.get()] { p->work(*worker); });
    }
  } catch (const std::system_error&) {
    return nullptr;  // the destructor joins the workers already started
  }
  return pool;
}

ScanTransforms::~ScanTransforms() {
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
  }
  changed_.notify_all();
  for (auto& w : workers_) {
    if (w->thread.joinable()) w->thread.join();
  }
}

void ScanTransforms::hand_over() {
  std::vector<kelvora::Vector> next;
  {
    std::unique_lock guard(lock_);
    // A few batches per worker at most wait: the reader never runs far ahead.
    changed_.wait(guard, [&] { return queued_.size() < 2 * workers_.size(); });
    // The full batch goes to the queue and filling_ takes a spare emptied vector if one exists, so
    // in steady state no buffer is allocated; without a spare, next stays empty and the reserve
    // below allocates.
    queued_.push_back(std::move(filling_));
    if (!spare_.empty()) {
      next = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  changed_.notify_all();
  filling_ = std::move(next);
  filling_.clear();
  filling_.reserve(kBatch);
}

TransformedBounds ScanTransforms::finish() {
  if (!filling_.empty()) hand_over();
  {
    std::unique_lock guard(lock_);
    // busy_ counts batches taken but not finished, so an empty queue alone would not mean every
    // point was transformed.
    changed_.wait(guard, [&] { return queued_.empty() && busy_ == 0; });
    if (failure_) std::rethrow_exception(failure_);
  }
  TransformedBounds all{empty_scan_bounds(), 0, 0};
  kelvora::Bounds& b = all.bounds;
  for (const auto& w : workers_) {
    // Axis by axis: an axis a worker never widened keeps its starting values,
    // which narrow nothing.
    const kelvora::Bounds& o = w->result.bounds;
    // Example: worker A saw x from 10 to 20 and worker B from 5 to 12, so the merged x range is 5
    // to 20.
    if (o.min.x < b.min.x) b.min.x = o.min.x;
    if (o.min.y < b.min.y) b.min.y = o.min.y;
    if (o.min.z < b.min.z) b.min.z = o.min.z;
    if (o.max.x > b.max.x) b.max.x = o.max.x;
    if (o.max.y > b.max.y) b.max.y = o.max.y;
    if (o.max.z > b.max.z) b.max.z = o.max.z;
    all.transformed += w->result.transformed;
    all.skipped += w->result.skipped;
  }
  return all;
}

void ScanTransforms::work(Worker& w) {
  std::unique_lock guard(lock_);
  for (;;) {
    changed_.wait(guard, [&] { return stopping_ || !queued_.empty(); });
    if (stopping_) return;
    std::vector<kelvora::Vector> batch = std::move(queued_.front());
    queued_.pop_front();
    // busy_ rises before the lock is dropped, so finish cannot see an empty queue and zero busy
    // while this batch is still being transformed; the notify wakes a hand_over blocked on a full
    // queue.
    ++busy_;
    guard.unlock();
    changed_.notify_all();
    try {
      for (const kelvora::Vector& p : batch) {
        auto moved = w.transformer.transform_file_point(p);
        if (moved) {
          w.result.bounds.grow(*moved);
          ++w.result.transformed;
        } else {
          ++w.result.skipped;
        }
      }
    } catch (...) {
      guard.lock();
      // Only the first failure is kept; the worker goes on taking batches, so finish still waits
      // for all of them before rethrowing.
      if (!failure_) failure_ = std::current_exception();
      guard.unlock();
    }
    guard.lock();
    --busy_;
    spare_.push_back(std::move(batch));
    changed_.notify_all();
  }
}

}  // namespace pointcloud
