/*
 * Pulls points until one reads and, with a transformer set, reprojects; read errors and failed
 * reprojections are skipped.
 */
#include "point_source.hpp"

#include "reproject_point.hpp"

namespace pointcloud {

PointSource::Next PointSource::next_source_point(las::Point& p) {
  for (;;) {
    auto read = reader_.read_point(p);
    // End is checked before the cancel, so the last read returns End even after a cancel.
    if (read && !*read) return Next::End;
    if (reporter_.is_cancelled()) return Next::Cancelled;
    if (!read) continue;
    if (transform_ && !reproject_point(*transform_, p)) continue;  // counted by the scan already
    return Next::Point;
  }
}

}  // namespace pointcloud
