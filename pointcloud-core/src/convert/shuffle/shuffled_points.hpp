#pragma once
// The write step's streaming shuffle: a window of points handed out in random order.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "copc/writer.hpp"
#include "las/point.hpp"
#include "pointcloud/progress.hpp"
#include "shuffle_window.hpp"

namespace pointcloud {

// The writer's stream. Counting, progress events and the end are the writer's
// thread's; when the input is larger than the window, reading the source and
// drawing from the window go on on a thread of their own, a few batches ahead.
class ShuffledPoints final : public copc::PointStream {
 public:
  ShuffledPoints(PointSource source, ProgressReporter& reporter, std::string input_path,
                 uint64_t announced);
  // Stops the shuffle's thread, which drops what it still holds.
  ~ShuffledPoints() override;
  ShuffledPoints(const ShuffledPoints&) = delete;
  ShuffledPoints& operator=(const ShuffledPoints&) = delete;

  // The writer's stream: false at the end, also after a cancellation.
  bool next(las::Point& p) override { return next_shuffled_point(p); }
  bool next_shuffled_point(las::Point& out);
  bool cancelled() const { return cancelled_; }
  // A cancelled run's file is removed: the writer need not finish it.
  bool abandoned() const override { return cancelled_; }
  uint64_t emitted() const { return emitted_; }

  static constexpr size_t kBatchPoints = 4096;
  static constexpr size_t kBatches = 6;

 private:
  void count_emitted();
  void end_with(ShuffleBatch::Ending ending);
  void take_next_batch();
  bool start_thread();
  void produce();

  // The shuffle's thread writes the window for every point while the writer's
  // thread counts its points here: on cache lines of their own, neither stalls
  // the other, wherever the object lies.
  alignas(64) ShuffleWindow window_;
  ProgressReporter& reporter_;
  std::string input_path_;
  alignas(64) uint64_t emitted_ = 0;
  uint64_t total_;
  uint64_t step_;
  uint64_t last_ = 0;
  bool cancelled_ = false;
  bool ended_ = false;

  ShuffleBatch* current_ = nullptr;  // the batch being handed out
  size_t at_ = 0;                    // its next point
  std::vector<std::unique_ptr<ShuffleBatch>> batches_;

  // Hand-over with the shuffle's thread.
  bool threaded_ = false;
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<ShuffleBatch*> free_;
  std::deque<ShuffleBatch*> full_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace pointcloud
