#pragma once
// Phase 1 of a classification: the points that belong to the model's poles.

#include <string>

#include "classify/pipeline/classification_params.hpp"
#include "classify/poles/pole_keys.hpp"
#include "copc/reader.hpp"
#include "kelvora/expected.hpp"
#include "pointcloud/classify/model.hpp"
#include "pointcloud/progress.hpp"

namespace pointcloud {

// Pole polylines in the file's CRS; only the first two vertices of each are used.
// `geographic`: x and y are longitude and latitude in degrees, and the lengths
// of `params` metres, measured in a local frame around each pole.
// Texts: "Classification cancelled", "Failed to query pole region: {}",
// "Failed to read pole region: {}".
kelvora::Expected<PoleKeySet, std::string> classify_poles(
    copc::CopcReader& reader, const GeometryList& poles, const ClassificationParams& params,
    const las::Transforms& transforms, bool geographic, ProgressReporter& reporter);

}  // namespace pointcloud
