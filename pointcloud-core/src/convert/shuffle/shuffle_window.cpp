#include "shuffle_window.hpp"

#include <utility>

#include "fast_random.hpp"

namespace pointcloud {

ShuffleWindow::ShuffleWindow(PointSource source, uint64_t window_size)
    : window_size_(window_size), source_(std::move(source)) {
  window_.reserve(window_size_);
}

void ShuffleWindow::fill(ShuffleBatch& batch) {
  using Ending = ShuffleBatch::Ending;
  batch.count = 0;
  batch.ending = Ending::None;
  if (!filled_) {
    while (window_.size() < window_size_) {
      las::Point p;
      const auto r = source_.next_source_point(p);
      if (r == PointSource::Next::Cancelled) {
        window_.clear();
        batch.ending = Ending::CancelledFilling;
        return;
      }
      if (r == PointSource::Next::End) break;
      window_.push_back(std::move(p));
    }
    filled_ = true;
  }
  FastRandom& random = FastRandom::for_thread();
  // Swaps rather than moves: point storage circulates between the batch, the
  // window and the incoming point, so nothing is allocated per point.
  while (batch.count < batch.points.size()) {
    if (window_.empty()) {
      batch.ending = Ending::End;
      return;
    }
    const auto r = source_.next_source_point(incoming_);
    if (r == PointSource::Next::Cancelled) {
      window_.clear();  // the points still held are dropped, never handed out
      batch.ending = Ending::CancelledStreaming;
      return;
    }
    const size_t i = static_cast<size_t>(random.below(window_.size()));
    std::swap(batch.points[batch.count++], window_[i]);
    if (r == PointSource::Next::End) {
      if (i != window_.size() - 1) std::swap(window_[i], window_.back());
      window_.pop_back();
    } else {
      std::swap(window_[i], incoming_);
    }
  }
}

}  // namespace pointcloud
