#pragma once
// The reprojected scan's transforms, spread over worker threads: the scan reads
// the points and hands their coordinates over in batches; each worker moves
// them with a transformer of its own and keeps its own bounds and counts,
// which are merged at the end. Minima, maxima and counts do not depend on the
// order in which points are met, so the result is the one-thread result.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kelvora/geometry.hpp"
#include "pointcloud/crs/projection.hpp"

namespace pointcloud {

struct TransformedBounds {
  kelvora::Bounds bounds;    // of the transformed points
  uint64_t transformed = 0;  // points moved
  uint64_t skipped = 0;      // points the transform refused
};

// Bounds that every point widens: minima at the largest float, maxima at its negative.
kelvora::Bounds empty_scan_bounds();

class ScanTransforms {
 public:
  static constexpr size_t kBatch = 4096;

  // One worker per transformer; null when no thread can be started.
  static std::unique_ptr<ScanTransforms> start(std::vector<crs::Transformer> transformers);
  // Stops the workers; batches not yet transformed are dropped.
  ~ScanTransforms();
  ScanTransforms(const ScanTransforms&) = delete;
  ScanTransforms& operator=(const ScanTransforms&) = delete;

  // Adds one point's coordinates; full batches go to the workers.
  void add(const kelvora::Vector& p) {
    filling_.push_back(p);
    if (filling_.size() == kBatch) hand_over();
  }
  // Waits for every point added and gives the merged result. A failure that
  // escaped a worker is thrown here, on the scan's thread.
  TransformedBounds finish();

 private:
  struct Worker {
    crs::Transformer transformer;
    TransformedBounds result;
    std::thread thread;
  };
  ScanTransforms() = default;
  void hand_over();
  void work(Worker& w);

  std::vector<kelvora::Vector> filling_;
  std::vector<std::unique_ptr<Worker>> workers_;
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::vector<kelvora::Vector>> queued_;
  std::vector<std::vector<kelvora::Vector>> spare_;  // emptied batches, kept for reuse
  size_t busy_ = 0;                                  // batches being transformed
  bool stopping_ = false;
  std::exception_ptr failure_;
};

}  // namespace pointcloud
