#pragma once
// Hook for the pointwise (version 2) LAZ items: Point10, GpsTime11, Rgb12 and
// Byte. ChunkCompressor::create and ChunkDecompressor::create hand every item
// list that is not layered to these factories.

#include <memory>
#include <vector>

#include "las/laz.hpp"

namespace las::laz {

Result<std::unique_ptr<ChunkCompressor>> create_pointwise_compressor(
    const std::vector<LazItem>& items);
Result<std::unique_ptr<ChunkDecompressor>> create_pointwise_decompressor(
    const std::vector<LazItem>& items);

}  // namespace las::laz
