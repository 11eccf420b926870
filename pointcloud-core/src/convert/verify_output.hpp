#pragma once
// Reading a written COPC file back before the run answers.

#include <string>

#include "kelvora/expected.hpp"
#include "pointcloud/progress.hpp"

namespace pointcloud {

kelvora::Expected<std::string, std::string> verify_output(const std::string& output_path,
                                                          ProgressReporter& reporter,
                                                          const std::string& input_path);

std::string read_error_text(const std::string& io_text);  // "Read error: {}"
std::string seek_error_text(const std::string& io_text);  // "Seek error: {}"

}  // namespace pointcloud
