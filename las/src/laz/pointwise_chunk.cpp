#include "laz/pointwise_chunk.hpp"

namespace las::laz {

Result<std::unique_ptr<ChunkCompressor>> create_pointwise_compressor(const std::vector<LazItem>&) {
  return unexpected(laz_error("unsupported LAZ items: pointwise compression"));
}

Result<std::unique_ptr<ChunkDecompressor>> create_pointwise_decompressor(
    const std::vector<LazItem>&) {
  return unexpected(laz_error("unsupported LAZ items: pointwise compression"));
}

}  // namespace las::laz
