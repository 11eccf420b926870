#include "laz/layered_chunk.hpp"

namespace las::laz {

Result<std::unique_ptr<ChunkCompressor>> create_layered_compressor(const std::vector<LazItem>&) {
  return unexpected(laz_error("unsupported LAZ items: layered compression"));
}

Result<std::unique_ptr<ChunkDecompressor>> create_layered_decompressor(
    const std::vector<LazItem>&) {
  return unexpected(laz_error("unsupported LAZ items: layered compression"));
}

}  // namespace las::laz
