#include "pointcloud/convert/conversion.hpp"

namespace pointcloud {

kelvora::Expected<std::string, std::string> run_conversion(ConversionJob) {
  return kelvora::unexpected(std::string("Conversion is not available in this build"));
}

}  // namespace pointcloud
