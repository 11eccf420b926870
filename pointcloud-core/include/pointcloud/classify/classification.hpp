#pragma once
// One classification run: a COPC file and a model in, a classified COPC file out.

#include <memory>
#include <string>

#include "kelvora/expected.hpp"
#include "pointcloud/classify/model.hpp"
#include "pointcloud/progress.hpp"

namespace pointcloud {

struct ClassificationJob {
  std::unique_ptr<ProgressReporter> reporter;  // the run's events and cancel checks
  std::string input_path;
  ClassifyRequest request;
};

// The output path on success, or the error text of the first failure.
kelvora::Expected<std::string, std::string> run_classification(ClassificationJob job);

}  // namespace pointcloud
