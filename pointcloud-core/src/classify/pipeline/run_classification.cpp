#include "pointcloud/classify/classification.hpp"

namespace pointcloud {

kelvora::Expected<std::string, std::string> run_classification(ClassificationJob) {
  return kelvora::unexpected(std::string("Classification is not available in this build"));
}

}  // namespace pointcloud
