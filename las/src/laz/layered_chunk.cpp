// Layered chunks: the first record raw, then the u32 point count, the size of
// every layer of every item (u32 each, items in order), then the layers.

#include "laz/layered_chunk.hpp"

#include <cstring>
#include <string>

#include "byte_io.hpp"
#include "laz/byte14_codec.hpp"
#include "laz/point14_codec.hpp"
#include "laz/rgb14_codec.hpp"
#include "laz/source_read.hpp"
#include "laz/wavepacket14_decoder.hpp"

namespace las::laz {
namespace {

// Builds the error for every refused item, naming its type, size and version.
Error unsupported_item(const LazItem& item) {
  return laz_error("unsupported LAZ item: type " + std::to_string(item.type) + " size " +
                   std::to_string(item.size) + " version " + std::to_string(item.version));
}

// Checks one layered item; `encoder` also refuses the items we only decode.
Result<void> check_item(const LazItem& item, bool first, bool encoder) {
  // Only version 3 items are layered; any other version is refused before the type is looked at.
  if (item.version != 3) return unexpected(unsupported_item(item));
  const auto type = static_cast<LazItemType>(item.type);
  bool ok = false;
  switch (type) {
    case LazItemType::Point14:
      // Point14 is accepted only as the first item, and every other type only after it.
      ok = first && item.size == 30;
      break;
    case LazItemType::Rgb14:
      ok = !first && item.size == 6;
      break;
    case LazItemType::RgbNir14:
      ok = !first && item.size == 8;
      break;
    case LazItemType::Wavepacket14:
      // Wavepacket14 passes only when decoding, so no compressor can be built with it.
      ok = !first && !encoder && item.size == 29;
      break;
    case LazItemType::Byte14:
      // Byte14 accepts any size above zero.
      ok = !first && item.size > 0;
      break;
    default:
      ok = false;
  }
  if (!ok) return unexpected(unsupported_item(item));
  return {};
}

class LayeredChunkCompressor final : public ChunkCompressor {
 public:
  LayeredChunkCompressor(std::vector<std::unique_ptr<LayeredItemEncoder>> items,
                         std::vector<size_t> sizes, size_t record_len)
      : items_(std::move(items)), sizes_(std::move(sizes)), record_len_(record_len) {}

  Result<void> compress_chunk(const uint8_t* records, size_t count,
                              std::vector<uint8_t>& out) override {
    // An empty chunk appends nothing, not even a point count.
    if (count == 0) return {};
    // The count is stored as a u32 right after the first record.
    if (count > UINT32_MAX) return unexpected(laz_error("too many points for one chunk"));
    // The first record goes out raw and only primes the models; coding starts at record 1.
    out.insert(out.end(), records, records + record_len_);
    // context is passed from item to item by reference, so Point14, which comes first, sets the
    // scanner channel that later items of the same record see; it restarts at 0 for each record.
    uint32_t context = 0;
    size_t offset = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
      items_[i]->init_first(records + offset, context);
      // Items lie back to back in each record, so each one starts at the sum of the sizes before
      // it.
      offset += sizes_[i];
    }
    for (size_t p = 1; p < count; ++p) {
      const uint8_t* record = records + p * record_len_;
      context = 0;
      offset = 0;
      for (size_t i = 0; i < items_.size(); ++i) {
        items_[i]->encode(record + offset, context);
        offset += sizes_[i];
      }
    }
    // Output order is raw first record, point count, the sizes of all layers of all items, then
    // all layer bytes; finish must run first because it sets the sizes.
    bytes::append(out, static_cast<uint32_t>(count));
    for (auto& item : items_) item->finish();
    for (auto& item : items_) item->append_sizes(out);
    for (auto& item : items_) item->append_layers(out);
    return {};
  }

  size_t record_len() const override { return record_len_; }

 private:
  std::vector<std::unique_ptr<LayeredItemEncoder>> items_;
  std::vector<size_t> sizes_;
  size_t record_len_;
};

class LayeredChunkDecompressor final : public ChunkDecompressor {
 public:
  LayeredChunkDecompressor(std::vector<std::unique_ptr<LayeredItemDecoder>> items,
                           std::vector<size_t> sizes, size_t record_len)
      : items_(std::move(items)),
        sizes_(std::move(sizes)),
        record_len_(record_len),
        first_(record_len) {
    // layer_count_ is the number of u32 sizes that follow the point count.
    for (const auto& item : items_) layer_count_ += item->layer_count();
    layer_sizes_.resize(layer_count_);
  }

  Result<void> start_chunk(Source& source) override {
    // Cleared first so that any failed read below leaves no chunk to decompress from.
    started_ = false;
    if (auto r = read_fully(source, first_.data(), first_.size()); !r) return r;
    uint8_t count[4];
    if (auto r = read_fully(source, count, sizeof count); !r) return r;
    points_ = bytes::load<uint32_t>(count);
    std::vector<uint8_t>& sizes = scratch_;
    sizes.resize(layer_count_ * 4);
    if (auto r = read_fully(source, sizes.data(), sizes.size()); !r) return r;
    // Summed in 64 bits so that many u32 sizes cannot overflow.
    uint64_t total = 0;
    for (size_t i = 0; i < layer_count_; ++i) {
      layer_sizes_[i] = bytes::load<uint32_t>(sizes.data() + 4 * i);
      total += layer_sizes_[i];
    }
    // Layer sizes come from the file: never trust them beyond its end.
    auto position = source.position();
    auto size = source.size();
    // The check runs only when the source reports both position and size; the first comparison
    // keeps the subtraction from wrapping. With position 100 and size 1000, at most 900 bytes of
    // layers pass.
    if (position && size && (*position > *size || total > *size - *position)) {
      return unexpected(laz_error("corrupt chunk: layer sizes exceed the file"));
    }
    layers_.resize(total);
    if (auto r = read_fully(source, layers_.data(), layers_.size()); !r) return r;
    uint32_t context = 0;
    size_t offset = 0;
    const uint8_t* data = layers_.data();
    const uint32_t* layer_size = layer_sizes_.data();
    // Each item gets a pointer to the start of its own layers and to its slice of the size table,
    // then both move past that item's layers, in the order the compressor wrote them.
    for (size_t i = 0; i < items_.size(); ++i) {
      items_[i]->init_first(first_.data() + offset, context, data, layer_size);
      for (size_t l = 0; l < items_[i]->layer_count(); ++l) data += layer_size[l];
      layer_size += items_[i]->layer_count();
      offset += sizes_[i];
    }
    decoded_ = 0;
    started_ = true;
    return {};
  }

  Result<void> decompress(uint8_t* record) override {
    if (!started_) return unexpected(laz_error("no LAZ chunk started"));
    if (decoded_ >= points_) {
      return unexpected(
          laz_error("corrupt chunk: more points asked than its " + std::to_string(points_)));
    }
    // The first point of a chunk is the raw record, copied out without touching any decoder.
    if (decoded_++ == 0) {
      std::memcpy(record, first_.data(), record_len_);
      return {};
    }
    uint32_t context = 0;
    size_t offset = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
      items_[i]->decode(record + offset, context);
      offset += sizes_[i];
    }
    // Failure is checked once the whole record is decoded; a failure ends the chunk, and later
    // calls report no chunk started until start_chunk succeeds again.
    for (const auto& item : items_) {
      if (item->failed()) {
        started_ = false;
        return unexpected(laz_error("corrupt chunk: compressed data ends early or is damaged"));
      }
    }
    return {};
  }

  size_t record_len() const override { return record_len_; }

 private:
  std::vector<std::unique_ptr<LayeredItemDecoder>> items_;
  std::vector<size_t> sizes_;
  size_t record_len_;
  size_t layer_count_ = 0;
  std::vector<uint8_t> first_;
  std::vector<uint32_t> layer_sizes_;
  std::vector<uint8_t> scratch_;
  std::vector<uint8_t> layers_;
  uint32_t points_ = 0;
  uint32_t decoded_ = 0;
  bool started_ = false;
};

}  // namespace

Result<std::unique_ptr<ChunkCompressor>> create_layered_compressor(
    const std::vector<LazItem>& items) {
  std::vector<std::unique_ptr<LayeredItemEncoder>> encoders;
  std::vector<size_t> sizes;
  size_t record_len = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const LazItem& item = items[i];
    // With the encoder flag set, check_item refuses Wavepacket14, so the default case below only
    // ever sees Byte14.
    if (auto r = check_item(item, i == 0, true); !r) return unexpected(r.error());
    switch (static_cast<LazItemType>(item.type)) {
      case LazItemType::Point14:
        encoders.push_back(std::make_unique<Point14Encoder>());
        break;
      case LazItemType::Rgb14:
        encoders.push_back(std::make_unique<Rgb14Encoder>(false));
        break;
      case LazItemType::RgbNir14:
        encoders.push_back(std::make_unique<Rgb14Encoder>(true));
        break;
      default:
        encoders.push_back(std::make_unique<Byte14Encoder>(item.size));
        break;
    }
    sizes.push_back(item.size);
    // record_len, the sum of the item sizes, is the length of one raw record.
    record_len += item.size;
  }
  return std::unique_ptr<ChunkCompressor>(
      new LayeredChunkCompressor(std::move(encoders), std::move(sizes), record_len));
}

Result<std::unique_ptr<ChunkDecompressor>> create_layered_decompressor(
    const std::vector<LazItem>& items) {
  std::vector<std::unique_ptr<LayeredItemDecoder>> decoders;
  std::vector<size_t> sizes;
  size_t record_len = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const LazItem& item = items[i];
    // Here Wavepacket14 passes the check and has its own case; the default again only sees Byte14.
    if (auto r = check_item(item, i == 0, false); !r) return unexpected(r.error());
    switch (static_cast<LazItemType>(item.type)) {
      case LazItemType::Point14:
        decoders.push_back(std::make_unique<Point14Decoder>());
        break;
      case LazItemType::Rgb14:
        decoders.push_back(std::make_unique<Rgb14Decoder>(false));
        break;
      case LazItemType::RgbNir14:
        decoders.push_back(std::make_unique<Rgb14Decoder>(true));
        break;
      case LazItemType::Wavepacket14:
        decoders.push_back(std::make_unique<Wavepacket14Decoder>());
        break;
      default:
        decoders.push_back(std::make_unique<Byte14Decoder>(item.size));
        break;
    }
    sizes.push_back(item.size);
    record_len += item.size;
  }
  return std::unique_ptr<ChunkDecompressor>(
      new LayeredChunkDecompressor(std::move(decoders), std::move(sizes), record_len));
}

}  // namespace las::laz
