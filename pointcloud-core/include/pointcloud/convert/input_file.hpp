#pragma once
// Opening an input file for one pass of a run.

#include <memory>
#include <string>

#include "kelvora/expected.hpp"
#include "las/io.hpp"

namespace pointcloud {

// Read-only, behind an 8192-byte buffer; "Failed to open input: {}" on failure.
kelvora::Expected<std::unique_ptr<las::Source>, std::string> open_input_file(
    const std::string& path);

}  // namespace pointcloud
