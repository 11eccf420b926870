#pragma once
// The conversion's bounds pass over the input (plain or reprojected).

#include <cstdint>
#include <string>
#include <vector>

#include "kelvora/expected.hpp"
#include "kelvora/geometry.hpp"
#include "pointcloud/crs/projection.hpp"
#include "pointcloud/progress.hpp"

namespace pointcloud {

struct ScanResult {
  kelvora::Bounds bounds;  // running minima and maxima
  uint64_t accepted = 0;   // valid points (plain) or transformed points (reprojected)
  uint64_t skipped = 0;    // points the transform refused
};

// A reprojected scan of at least this many points spreads its transforms
// over the helper transformers' threads.
inline constexpr uint64_t kParallelTransformPoints = 100000;

// `transform` null: the plain scan. `helpers`: further transformers between the
// same projections, one per thread. Texts: "Failed to open input: {}",
// "Conversion cancelled", the unreadable points text (input_integrity.hpp) when
// the reader passed over any point, "File contains no valid points", "No valid
// points after reprojection".
kelvora::Expected<ScanResult, std::string> scan_bounds(const std::string& input_path,
                                                       uint64_t header_count,
                                                       ProgressReporter& reporter,
                                                       crs::Transformer* transform,
                                                       std::vector<crs::Transformer> helpers = {});

}  // namespace pointcloud
