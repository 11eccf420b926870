/*
 * Supplies the writer with every input point and its class decided. Each call reads one point and
 * reports progress every step_ points and at the last point. It then looks the point up among the
 * pole keys and the wire segments. A read failure is stored in read_error_, so the caller can tell
 * a failed end from a normal one.
 */
#include "classified_points.hpp"

#include <algorithm>
#include <cstdio>

namespace pointcloud {

std::string streaming_message(uint64_t processed, uint64_t total) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "Classifying & writing: %.1fM / %.1fM points",
                static_cast<double>(processed) / 1e6, static_cast<double>(total) / 1e6);
  return buf;
}

uint32_t streaming_percent(uint64_t processed, uint64_t total) {
  // Reading covers 70 points of the progress scale above a base of 25; for example, half done
  // gives 25 + 35 = 60.
  double f = static_cast<double>(processed) / static_cast<double>(total) * 70.0;
  // A zero total gives NaN for zero processed, which becomes 0 here and reports 25; any other
  // count gives infinity, which is clamped and then capped to 95.
  if (!(f > 0)) f = 0;
  if (f > 4294967295.0) f = 4294967295.0;
  const uint64_t p = 25 + static_cast<uint64_t>(f);
  return static_cast<uint32_t>(std::min<uint64_t>(95, p));
}

ClassifiedPoints::ClassifiedPoints(copc::PointIter points, las::Transforms transforms,
                                   uint64_t total, const PoleKeySet& pole_keys,
                                   ClassificationCodes codes, const WireGrid& grid,
                                   const std::vector<WireSegment>& segments, MetricFrame frame,
                                   ProgressReporter& reporter, std::string input_path)
    : points_(std::move(points)),
      transforms_(transforms),
      step_(std::min<uint64_t>(total, std::max<uint64_t>(50000, total / 100))),
      total_(total),
      pole_keys_(pole_keys),
      codes_(codes),
      grid_(grid),
      segments_(segments),
      frame_(frame),
      reporter_(reporter),
      input_path_(std::move(input_path)) {}

bool ClassifiedPoints::next_classified_point(las::Point& p) {
  auto next = copc::next_point(points_, p);
  if (!next) {
    read_error_ = next.error();
    return false;
  }
  if (!*next) return false;

  ++processed_;
  if ((step_ != 0 && processed_ % step_ == 0) || processed_ == total_) {
    reporter_.report_classification({input_path_, streaming_percent(processed_, total_),
                                     "classifying", streaming_message(processed_, total_)});
  }

  std::optional<uint8_t> code;
  // An empty set skips building the key for every point.
  if (!pole_keys_.empty() && pole_keys_.count(point_key(p.x, p.y, p.z, transforms_))) {
    code = codes_.poles;
  }
  // Tested after the pole lookup, so a wire class replaces a pole class on the same point.
  if (auto wire = wire_class_at(grid_, segments_, frame_.to_metres({p.x, p.y, p.z}))) code = wire;
  if (code) p.classification = *code == 12 ? 0 : *code;  // 12 is a flag in these formats
  return true;
}

}  // namespace pointcloud
