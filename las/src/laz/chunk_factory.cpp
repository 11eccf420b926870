// Picks the chunk codec for a list of LAZ items: layered (version 3) items of
// LAS 1.4 formats, or the pointwise (version 2) items of the older formats.

#include <string>

#include "las/laz.hpp"
#include "laz/layered_chunk.hpp"
#include "laz/pointwise_chunk.hpp"

namespace las {
namespace {

bool is_layered(const std::vector<LazItem>& items) {
  return !items.empty() && items.front().type == static_cast<uint16_t>(LazItemType::Point14);
}

}  // namespace

Result<std::unique_ptr<ChunkCompressor>> ChunkCompressor::create(
    const std::vector<LazItem>& items) {
  if (items.empty()) return unexpected(laz_error("LAZ record has no items"));
  if (is_layered(items)) return laz::create_layered_compressor(items);
  return laz::create_pointwise_compressor(items);
}

Result<std::unique_ptr<ChunkDecompressor>> ChunkDecompressor::create(
    const std::vector<LazItem>& items) {
  if (items.empty()) return unexpected(laz_error("LAZ record has no items"));
  if (is_layered(items)) return laz::create_layered_decompressor(items);
  return laz::create_pointwise_decompressor(items);
}

}  // namespace las
