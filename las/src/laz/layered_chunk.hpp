#pragma once
// Chunk codecs for the layered (version 3) items of LAS 1.4 point formats.

#include <memory>
#include <vector>

#include "las/laz.hpp"

namespace las::laz {

Result<std::unique_ptr<ChunkCompressor>> create_layered_compressor(
    const std::vector<LazItem>& items);
Result<std::unique_ptr<ChunkDecompressor>> create_layered_decompressor(
    const std::vector<LazItem>& items);

}  // namespace las::laz
