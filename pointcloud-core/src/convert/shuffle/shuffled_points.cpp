#include "shuffled_points.hpp"

#include <algorithm>
#include <utility>

#include "../conversion_events.hpp"
#include "../reproject_point.hpp"
#include "fast_random.hpp"

namespace pointcloud {

PointSource::Next PointSource::next_source_point(las::Point& p) {
  for (;;) {
    auto read = reader_.read_point(p);
    if (read && !*read) return Next::End;
    if (reporter_.is_cancelled()) return Next::Cancelled;
    if (!read) continue;
    if (transform_ && !reproject_point(*transform_, p)) continue;  // counted by the scan already
    return Next::Point;
  }
}

ShuffledPoints::ShuffledPoints(PointSource source, ProgressReporter& reporter,
                               std::string input_path, uint64_t announced)
    : window_size_(std::min(announced, kShuffleWindow)),
      source_(std::move(source)),
      reporter_(reporter),
      input_path_(std::move(input_path)),
      total_(announced),
      step_(std::max<uint64_t>(1000, announced / 200)) {
  window_.reserve(window_size_);
}

bool ShuffledPoints::next_shuffled_point(las::Point& out) {
  if (cancelled_) return false;
  if (!filled_) {
    while (window_.size() < window_size_) {
      las::Point p;
      const auto r = source_.next_source_point(p);
      if (r == PointSource::Next::Cancelled) {
        cancelled_ = true;
        window_.clear();
        return false;
      }
      if (r == PointSource::Next::End) break;
      window_.push_back(std::move(p));
    }
    filled_ = true;
  }
  if (window_.empty()) return false;

  ++emitted_;
  if (emitted_ - last_ >= step_) {
    last_ = emitted_;
    send_progress(reporter_, input_path_, pass_percent(emitted_, total_, 80.0, 15, 95), emitted_,
                  total_, "converting", "Writing COPC...");
  }

  const auto r = source_.next_source_point(incoming_);
  if (r == PointSource::Next::Cancelled) {
    cancelled_ = true;
    window_.clear();  // the points still held are dropped, never handed out
    return false;
  }
  FastRandom& random = FastRandom::for_thread();
  const size_t i = static_cast<size_t>(random.below(window_.size()));
  std::swap(out, window_[i]);
  if (r == PointSource::Next::End) {
    if (i != window_.size() - 1) window_[i] = std::move(window_.back());
    window_.pop_back();
  } else {
    std::swap(window_[i], incoming_);
  }
  return true;
}

}  // namespace pointcloud
