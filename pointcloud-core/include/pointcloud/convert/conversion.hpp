#pragma once
// One conversion run: a LAS/LAZ file in, a verified COPC file out.

#include <memory>
#include <string>

#include "kelvora/expected.hpp"
#include "pointcloud/crs_options.hpp"
#include "pointcloud/progress.hpp"

namespace pointcloud {

struct ConversionJob {
  std::unique_ptr<ProgressReporter> reporter;  // the run's events and cancel checks
  std::string input_path;                      // exactly as the page sent it
  std::string output_path;                     // already resolved
  CrsOptions crs;
};

// The output path on success, or the error text of the first failure.
kelvora::Expected<std::string, std::string> run_conversion(ConversionJob job);

}  // namespace pointcloud
