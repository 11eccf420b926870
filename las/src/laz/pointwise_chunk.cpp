// Pointwise chunks: the first record raw, then every item of every further
// record through one arithmetic coder, item after item.

#include "laz/pointwise_chunk.hpp"

#include <string>

#include "laz/items_v2_byte10.hpp"
#include "laz/items_v2_gpstime11.hpp"
#include "laz/items_v2_point10.hpp"
#include "laz/items_v2_rgb12.hpp"
#include "laz/items_v2_wavepacket13.hpp"

namespace las::laz {
namespace {

// Reports all three fields, since checked_type can reject an item on any of them.
Error unsupported(const LazItem& item) {
  return laz_error("unsupported LAZ item: type " + std::to_string(item.type) + ", size " +
                   std::to_string(item.size) + ", version " + std::to_string(item.version));
}

// Checks one item and names its codec; 0 for an item no codec here reads.
Result<LazItemType> checked_type(const LazItem& item) {
  // Any numeric type is cast first; a value with no case falls to default and is rejected.
  const auto type = static_cast<LazItemType>(item.type);
  bool ok = false;
  switch (type) {
    case LazItemType::Point10:
      ok = item.size == 20 && item.version == 2;
      break;
    case LazItemType::GpsTime11:
      ok = item.size == 8 && item.version == 2;
      break;
    case LazItemType::Rgb12:
      ok = item.size == 6 && item.version == 2;
      break;
    case LazItemType::Wavepacket13:
      ok = item.size == 29 && (item.version == 1 || item.version == 2);
      break;
    case LazItemType::Byte:
      // Byte items accept any non-zero size, while each other type needs one exact size.
      ok = item.size > 0 && item.version == 2;
      break;
    default:
      break;
  }
  // A failed check returns the error and never a type value.
  if (!ok) return unexpected(unsupported(item));
  return type;
}

template <class Codec, class Factory>
Result<std::vector<std::unique_ptr<Codec>>> make_codecs(const std::vector<LazItem>& items,
                                                        Factory make, size_t* record_len) {
  // Builds one codec per item, in item order. The first unsupported item ends the loop and its
  // error is returned, and the codecs already made are discarded. record_len becomes the sum of
  // the item sizes, for example 20 + 8 + 6 = 34 for Point10, GpsTime11 and Rgb12.
  std::vector<std::unique_ptr<Codec>> codecs;
  *record_len = 0;
  for (const auto& item : items) {
    auto type = checked_type(item);
    if (!type) return unexpected(type.error());
    codecs.push_back(make(*type, item.size));
    *record_len += item.size;
  }
  return codecs;
}

std::unique_ptr<ItemDecoder> make_decoder(LazItemType type, size_t size) {
  switch (type) {
    case LazItemType::Point10:
      return std::make_unique<Point10Decoder>();
    case LazItemType::GpsTime11:
      return std::make_unique<GpsTime11Decoder>();
    case LazItemType::Rgb12:
      return std::make_unique<Rgb12Decoder>();
    case LazItemType::Wavepacket13:
      return std::make_unique<Wavepacket13Decoder>();
    default:
      // Only Byte items reach this case, because checked_type rejects every other type. Their size
      // is the byte count per record.
      return std::make_unique<Byte10Decoder>(size);
  }
}

std::unique_ptr<ItemEncoder> make_encoder(LazItemType type, size_t size) {
  switch (type) {
    case LazItemType::Point10:
      return std::make_unique<Point10Encoder>();
    case LazItemType::GpsTime11:
      return std::make_unique<GpsTime11Encoder>();
    case LazItemType::Rgb12:
      return std::make_unique<Rgb12Encoder>();
    case LazItemType::Wavepacket13:
      return std::make_unique<Wavepacket13Encoder>();
    default:
      // As in make_decoder, only Byte items fall through to this case.
      return std::make_unique<Byte10Encoder>(size);
  }
}

class PointwiseDecompressor final : public ChunkDecompressor {
 public:
  PointwiseDecompressor(std::vector<std::unique_ptr<ItemDecoder>> items,
                        std::vector<size_t> offsets, size_t record_len)
      : items_(std::move(items)), offsets_(std::move(offsets)), record_len_(record_len) {}

  Result<void> start_chunk(Source& source) override {
    // Each chunk restarts the input on its source and treats the chunk's next record as the raw
    // first one.
    dec_.input().reset(source);
    first_ = true;
    return {};
  }

  Result<void> decompress(uint8_t* record) override {
    if (first_) {
      // The first record is stored uncompressed, record_len_ bytes ahead of the arithmetic-coded
      // data, so the coder starts only after those bytes. A short read is reported with the
      // input's own error before any item sees the bytes.
      for (size_t i = 0; i < record_len_; ++i) record[i] = dec_.input().get_byte();
      if (dec_.input().failed()) return unexpected(dec_.input().error());
      dec_.start();
      // Each item takes its starting state from its own slice of the raw record.
      for (size_t i = 0; i < items_.size(); ++i) items_[i]->init(record + offsets_[i]);
      first_ = false;
    } else {
      // Items read in list order from one shared decoder, which is the same order the compressor
      // writes them in. Any change of order desynchronises the stream.
      for (size_t i = 0; i < items_.size(); ++i) items_[i]->read(dec_, record + offsets_[i]);
    }
    // A failing input is reported with its own error in preference to the generic corruption
    // message.
    if (dec_.failed()) {
      if (dec_.input().failed()) return unexpected(dec_.input().error());
      return unexpected(laz_error("corrupt LAZ chunk data"));
    }
    // Even when the coder itself has not failed, an item can flag its own decoded data as damaged,
    // and that also fails the record.
    for (const auto& item : items_) {
      if (item->damaged()) return unexpected(laz_error("corrupt LAZ chunk data"));
    }
    return {};
  }

  size_t record_len() const override { return record_len_; }

 private:
  std::vector<std::unique_ptr<ItemDecoder>> items_;
  std::vector<size_t> offsets_;
  size_t record_len_;
  PointwiseDecoder dec_;
  bool first_ = true;
};

class PointwiseCompressor final : public ChunkCompressor {
 public:
  PointwiseCompressor(std::vector<std::unique_ptr<ItemEncoder>> items, std::vector<size_t> offsets,
                      size_t record_len)
      : items_(std::move(items)), offsets_(std::move(offsets)), record_len_(record_len) {}

  Result<void> compress_chunk(const uint8_t* records, size_t count,
                              std::vector<uint8_t>& out) override {
    // An empty chunk appends nothing, not even a coder flush.
    if (count == 0) return {};
    // records must hold count * record_len_ bytes. The first record goes out raw, matching what
    // decompress reads before it starts its decoder.
    out.insert(out.end(), records, records + record_len_);
    // The encoder is re-initialised for every chunk, so no coder state carries across chunks.
    enc_.init();
    for (size_t i = 0; i < items_.size(); ++i) items_[i]->init(records + offsets_[i]);
    // Records 1 to count - 1 are coded. With a count of 1, only the raw record and the flushed
    // coder bytes are emitted.
    for (size_t p = 1; p < count; ++p) {
      const uint8_t* rec = records + p * record_len_;
      for (size_t i = 0; i < items_.size(); ++i) items_[i]->write(enc_, rec + offsets_[i]);
    }
    enc_.done();
    // The coded bytes follow the raw record directly in out, which may already hold earlier data.
    out.insert(out.end(), enc_.bytes().begin(), enc_.bytes().end());
    return {};
  }

  size_t record_len() const override { return record_len_; }

 private:
  std::vector<std::unique_ptr<ItemEncoder>> items_;
  std::vector<size_t> offsets_;
  size_t record_len_;
  ArithmeticEncoder enc_;
};

// Computes prefix sums of the item sizes: sizes 20, 8 and 6 give offsets 0, 20 and 28.
std::vector<size_t> offsets_of(const std::vector<LazItem>& items) {
  std::vector<size_t> offsets;
  size_t at = 0;
  for (const auto& item : items) {
    offsets.push_back(at);
    at += item.size;
  }
  return offsets;
}

}  // namespace

Result<std::unique_ptr<ChunkCompressor>> create_pointwise_compressor(
    const std::vector<LazItem>& items) {
  size_t len = 0;
  // If any item fails validation, its error is returned and no compressor is built.
  auto codecs = make_codecs<ItemEncoder>(items, make_encoder, &len);
  if (!codecs) return unexpected(codecs.error());
  return std::unique_ptr<ChunkCompressor>(
      new PointwiseCompressor(std::move(*codecs), offsets_of(items), len));
}

Result<std::unique_ptr<ChunkDecompressor>> create_pointwise_decompressor(
    const std::vector<LazItem>& items) {
  size_t len = 0;
  auto codecs = make_codecs<ItemDecoder>(items, make_decoder, &len);
  if (!codecs) return unexpected(codecs.error());
  return std::unique_ptr<ChunkDecompressor>(
      new PointwiseDecompressor(std::move(*codecs), offsets_of(items), len));
}

}  // namespace las::laz
