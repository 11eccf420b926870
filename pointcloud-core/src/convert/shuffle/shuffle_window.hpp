#pragma once
// The shuffle's window over the point source: the source's points in random
// order, produced a batch at a time so that another thread may produce them.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "../point_source.hpp"
#include "huge_page_allocator.hpp"
#include "las/point.hpp"

namespace pointcloud {

inline constexpr uint64_t kShuffleWindow = 100000;

// Points in the order the writer gets them, then how the stream goes on.
struct ShuffleBatch {
  enum class Ending {
    None,                // more points follow
    End,                 // the window is empty
    CancelledFilling,    // a cancel seen while the window was being filled
    CancelledStreaming,  // a cancel seen while taking a point for the next request
    Failed,              // `failure` escaped while producing
  };
  std::vector<las::Point> points;  // `count` of them in use
  size_t count = 0;
  Ending ending = Ending::None;
  std::exception_ptr failure;
};

class ShuffleWindow {
 public:
  ShuffleWindow(PointSource source, uint64_t window_size);

  // Fills `batch` with up to batch.points.size() points. The first call fills
  // the window. While the source gives points each one handed out is drawn
  // from a full window and replaced by the next source point; after its end
  // the window drains. Points still held at a cancel are dropped.
  void fill(ShuffleBatch& batch);

 private:
  // The slot for the next point handed out: drawn in advance, so that it is
  // fetched from memory while earlier points are read and handed out. Draws
  // for a window of unchanged length are alike however early they are made.
  size_t draw(size_t length);

  static constexpr size_t kDrawsAhead = 8;
  size_t draws_[kDrawsAhead] = {};
  size_t draw_at_ = 0;
  size_t drawn_for_ = 0;  // the window length the draws are for, 0: none made

  std::vector<las::Point, HugePageAllocator<las::Point>> window_;
  uint64_t window_size_;
  bool filled_ = false;
  PointSource source_;
  las::Point incoming_;
};

}  // namespace pointcloud
