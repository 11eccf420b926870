#pragma once
// Phase 2 of a classification: every point of the file, reclassified, for the writer.

#include <optional>
#include <string>
#include <vector>

#include "classify/geometry/metric_frame.hpp"
#include "classify/pipeline/classification_params.hpp"
#include "classify/poles/pole_keys.hpp"
#include "classify/wires/wire_index.hpp"
#include "copc/reader.hpp"
#include "copc/writer.hpp"
#include "pointcloud/progress.hpp"

namespace pointcloud {

class ClassifiedPoints final : public copc::PointStream {
 public:
  // `grid` and `segments` are in `frame`'s coordinates.
  ClassifiedPoints(copc::PointIter points, las::Transforms transforms, uint64_t total,
                   const PoleKeySet& pole_keys, ClassificationCodes codes, const WireGrid& grid,
                   const std::vector<WireSegment>& segments, MetricFrame frame,
                   ProgressReporter& reporter, std::string input_path);

  bool next(las::Point& p) override { return next_classified_point(p); }
  // The next point with its class settled; false at the end or after a read error.
  bool next_classified_point(las::Point& p);
  // The read error that ended the sequence, if one did.
  const std::optional<copc::CopcError>& read_error() const { return read_error_; }
  uint64_t processed() const { return processed_; }

 private:
  copc::PointIter points_;
  las::Transforms transforms_;
  uint64_t processed_ = 0;
  uint64_t step_;
  uint64_t total_;
  const PoleKeySet& pole_keys_;
  ClassificationCodes codes_;
  const WireGrid& grid_;
  const std::vector<WireSegment>& segments_;
  MetricFrame frame_;
  ProgressReporter& reporter_;
  std::string input_path_;
  std::optional<copc::CopcError> read_error_;
};

// "Classifying & writing: {:.1}M / {:.1}M points" and its percent, 25 to 95.
std::string streaming_message(uint64_t processed, uint64_t total);
uint32_t streaming_percent(uint64_t processed, uint64_t total);

}  // namespace pointcloud
