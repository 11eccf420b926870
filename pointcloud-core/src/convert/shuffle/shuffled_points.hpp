#pragma once
// The write step's streaming shuffle: a window of points handed out in random order.

#include <cstdint>
#include <string>
#include <vector>

#include "copc/writer.hpp"
#include "las/point.hpp"
#include "las/reader.hpp"
#include "pointcloud/crs/projection.hpp"
#include "pointcloud/progress.hpp"

namespace pointcloud {

inline constexpr uint64_t kShuffleWindow = 100000;

// The input's points after the cancel check, read errors and the optional reprojection.
class PointSource {
 public:
  PointSource(las::Reader& reader, ProgressReporter& reporter, crs::Transformer* transform)
      : reader_(reader), reporter_(reporter), transform_(transform) {}
  enum class Next { Point, End, Cancelled };
  Next next_source_point(las::Point& p);

 private:
  las::Reader& reader_;
  ProgressReporter& reporter_;
  crs::Transformer* transform_;
};

class ShuffledPoints final : public copc::PointStream {
 public:
  ShuffledPoints(PointSource source, ProgressReporter& reporter, std::string input_path,
                 uint64_t announced);
  // The writer's stream: false at the end, also after a cancellation.
  bool next(las::Point& p) override { return next_shuffled_point(p); }
  bool next_shuffled_point(las::Point& out);
  bool cancelled() const { return cancelled_; }
  uint64_t emitted() const { return emitted_; }

 private:
  std::vector<las::Point> window_;
  uint64_t window_size_;
  bool filled_ = false;
  PointSource source_;
  ProgressReporter& reporter_;
  std::string input_path_;
  uint64_t emitted_ = 0;
  uint64_t total_;
  uint64_t step_;
  uint64_t last_ = 0;
  bool cancelled_ = false;
  las::Point incoming_;
};

}  // namespace pointcloud
