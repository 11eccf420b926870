/*
 * Declares write_copc, which takes ownership of the input source, the header and the output file
 * for one write pass. It also declares the buffer limit that pass sets on the COPC writer.
 */
#pragma once
// The conversion's write pass: points through the shuffle into the COPC writer.

#include <cstdint>
#include <memory>
#include <string>

#include "kelvora/expected.hpp"
#include "las/header.hpp"
#include "las/io.hpp"
#include "pointcloud/crs/projection.hpp"
#include "pointcloud/progress.hpp"

namespace pointcloud {

// 2^27 (128 × 1024 × 1024), assigned to the COPC writer's buffer_limit by write_copc.
inline constexpr uint64_t kConversionBufferLimit = 134217728;

kelvora::Expected<void, std::string> write_copc(std::unique_ptr<las::Source> input,
                                                las::Header header, uint64_t announced,
                                                std::unique_ptr<las::OutputFile> output,
                                                ProgressReporter& reporter,
                                                const std::string& input_path,
                                                crs::Transformer* transform);

}  // namespace pointcloud
