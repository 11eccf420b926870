// Our layered chunk compressor round-trips through our decompressor, for
// every field's full range, runs of equal points and changes in each field.

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "las/io.hpp"
#include "las/laz.hpp"
#include "laz_record_gen.hpp"

namespace {

using laztest::items_of;
using laztest::Layout;
using laztest::make_records;

std::vector<uint8_t> compress(Layout l, const std::vector<uint8_t>& records) {
  auto c = las::ChunkCompressor::create(items_of(l));
  EXPECT_TRUE(c);
  std::vector<uint8_t> out;
  EXPECT_TRUE((*c)->compress_chunk(records.data(), records.size() / l.len(), out));
  return out;
}

// Decodes `count` records of one chunk; an error stops the decoding.
las::Result<std::vector<uint8_t>> decompress(Layout l, const std::vector<uint8_t>& chunk,
                                             size_t count) {
  auto d = las::ChunkDecompressor::create(items_of(l));
  if (!d) return las::unexpected(d.error());
  las::MemorySource src(chunk);
  if (auto r = (*d)->start_chunk(src); !r) return las::unexpected(r.error());
  std::vector<uint8_t> out(count * l.len());
  for (size_t i = 0; i < count; ++i) {
    if (auto r = (*d)->decompress(out.data() + i * l.len()); !r) return las::unexpected(r.error());
  }
  return out;
}

const Layout kLayouts[] = {{6, 0}, {6, 5}, {7, 0}, {7, 3}, {8, 0}, {8, 2}};

TEST(LayeredRoundTrip, EveryFormatAndChunkSize) {
  for (const Layout l : kLayouts) {
    for (size_t count : {size_t{1}, size_t{2}, size_t{50000}, size_t{120001}}) {
      SCOPED_TRACE(testing::Message()
                   << "format " << int(l.format) << " extra " << l.extra << " points " << count);
      const auto records = make_records(l, count, static_cast<uint32_t>(count + l.format));
      const auto chunk = compress(l, records);
      auto back = decompress(l, chunk, count);
      ASSERT_TRUE(back) << back.error().message;
      ASSERT_EQ(*back, records);
    }
  }
}

// Only x, y and time change: the other layers are stored empty.
TEST(LayeredRoundTrip, UnchangedFieldsLeaveTheirLayersEmpty) {
  for (const Layout l : kLayouts) {
    const auto records = laztest::make_sparse_records(l, 5000, 4);
    const auto chunk = compress(l, records);
    auto back = decompress(l, chunk, 5000);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, records);
    // Point14's nine layer sizes follow the raw point and the count: only the
    // xy and time layers hold bytes.
    for (size_t layer = 0; layer < 9; ++layer) {
      uint32_t size;
      std::memcpy(&size, chunk.data() + l.len() + 4 + 4 * layer, 4);
      EXPECT_EQ(size > 0, layer == 0 || layer == 8) << "layer " << layer;
    }
  }
}

TEST(LayeredRoundTrip, OneCompressorServesManyChunksAndThreads) {
  const Layout l{7, 2};
  const auto a = make_records(l, 3000, 1);
  const auto b = make_records(l, 700, 2);
  auto c = las::ChunkCompressor::create(items_of(l));
  std::vector<uint8_t> ca, cb;
  ASSERT_TRUE((*c)->compress_chunk(a.data(), 3000, ca));
  ASSERT_TRUE((*c)->compress_chunk(b.data(), 700, cb));
  EXPECT_EQ(ca, compress(l, a));  // no state leaks from one chunk into the next
  EXPECT_EQ(*decompress(l, cb, 700), b);

  // One compressor per thread, all at once, give the same bytes.
  std::vector<std::vector<uint8_t>> outs(4);
  std::vector<std::thread> threads;
  for (auto& o : outs) threads.emplace_back([&] { o = compress(l, a); });
  for (auto& t : threads) t.join();
  for (const auto& o : outs) EXPECT_EQ(o, ca);
}

TEST(LayeredRoundTrip, CompressingNothingWritesNothing) {
  auto c = las::ChunkCompressor::create(items_of({6, 0}));
  std::vector<uint8_t> out;
  ASSERT_TRUE((*c)->compress_chunk(nullptr, 0, out));
  EXPECT_TRUE(out.empty());
}

TEST(LayeredItems, UnsupportedListsAreRefused) {
  using T = las::LazItemType;
  auto item = [](T t, uint16_t size, uint16_t version) {
    return las::LazItem{static_cast<uint16_t>(t), size, version};
  };
  EXPECT_FALSE(las::ChunkDecompressor::create({item(T::Point14, 30, 2)}));
  EXPECT_FALSE(las::ChunkDecompressor::create({item(T::Point14, 28, 3)}));
  EXPECT_FALSE(las::ChunkDecompressor::create({item(T::Point14, 30, 3), item(T::Rgb12, 6, 2)}));
  EXPECT_FALSE(las::ChunkDecompressor::create({}));
  EXPECT_FALSE(las::ChunkDecompressor::create({item(T::Point14, 30, 3), {22, 8, 3}}));
  // Waveforms decode but are never written.
  EXPECT_TRUE(
      las::ChunkDecompressor::create({item(T::Point14, 30, 3), item(T::Wavepacket14, 29, 3)}));
  EXPECT_FALSE(
      las::ChunkCompressor::create({item(T::Point14, 30, 3), item(T::Wavepacket14, 29, 3)}));
}

// Damaged chunks end in an error or in wrong points, never in a crash (the
// sanitizer build runs this); truncation is always an error.
TEST(LayeredCorruption, TruncatedAndDamagedChunks) {
  const Layout l{8, 3};
  const size_t count = 2000;
  const auto records = make_records(l, count, 9);
  const auto chunk = compress(l, records);
  for (size_t cut : {size_t{0}, size_t{10}, l.len(), l.len() + 4, l.len() + 20, chunk.size() / 2,
                     chunk.size() - 1}) {
    std::vector<uint8_t> part(chunk.begin(), chunk.begin() + static_cast<long>(cut));
    EXPECT_FALSE(decompress(l, part, count)) << "cut at " << cut;
  }
  std::mt19937 rng(5);
  for (int trial = 0; trial < 300; ++trial) {
    auto bad = chunk;
    const int flips = 1 + trial % 8;
    for (int f = 0; f < flips; ++f) {
      // Mostly the layers; sometimes the count and the layer sizes.
      const size_t at = trial % 5 == 0 ? l.len() + rng() % 60 : rng() % bad.size();
      bad[at] ^= static_cast<uint8_t>(1 + rng() % 255);
    }
    (void)decompress(l, bad, count);
  }
  // Asking more points than the chunk holds is an error.
  EXPECT_FALSE(decompress(l, chunk, count + 1));
}

}  // namespace
