#pragma once
// The write step's point source: the input's points after the cancel check,
// read errors and the optional reprojection.

#include "las/point.hpp"
#include "las/reader.hpp"
#include "pointcloud/crs/projection.hpp"
#include "pointcloud/progress.hpp"

namespace pointcloud {

class PointSource {
 public:
  PointSource(las::Reader& reader, ProgressReporter& reporter, crs::Transformer* transform)
      : reader_(reader), reporter_(reporter), transform_(transform) {}
  enum class Next { Point, End, Cancelled };
  // Asks for the cancel once for every read, whether it gave a point or an error.
  Next next_source_point(las::Point& p);

 private:
  las::Reader& reader_;
  ProgressReporter& reporter_;
  crs::Transformer* transform_;
};

}  // namespace pointcloud
