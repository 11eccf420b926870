#include "shuffle_window.hpp"

#include <utility>

#include "fast_random.hpp"

namespace pointcloud {

ShuffleWindow::ShuffleWindow(PointSource source, uint64_t window_size)
    : window_size_(window_size), source_(std::move(source)) {
  window_.reserve(window_size_);
}

size_t ShuffleWindow::draw(size_t length) {
  FastRandom& random = FastRandom::for_thread();
  // A window drained after the source's end shrinks at every step: plain draws.
  if (drawn_for_ != 0 && length < drawn_for_) return static_cast<size_t>(random.below(length));
  if (length != drawn_for_) {
    for (size_t& d : draws_) d = static_cast<size_t>(random.below(length));
    drawn_for_ = length;
    draw_at_ = 0;
  }
  const size_t i = draws_[draw_at_];
  const size_t ahead = static_cast<size_t>(random.below(length));
  draws_[draw_at_] = ahead;
  draw_at_ = (draw_at_ + 1) % kDrawsAhead;
  const auto* bytes = reinterpret_cast<const char*>(&window_[ahead]);
  for (size_t b = 0; b < sizeof(las::Point); b += 64) __builtin_prefetch(bytes + b);
  return i;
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
    const size_t i = draw(window_.size());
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
