/*
 * Tests the LAZ coding layer. An arithmetic encoder and decoder round-trip a long random mix of
 * modelled bits, symbols and raw values. The integer compressor round-trips values of several
 * widths and context counts. The LAZ VLR is built, serialized and parsed, and damaged copies are
 * refused. Chunk tables round-trip in both forms and are read from fixture files. Each round trip
 * drives the decoding side in the same order as the encoding side, with its own freshly built
 * models, so that both sets of models adapt through the same sequence of values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "las/laz.hpp"
#include "laz/arithmetic_decoder.hpp"
#include "laz/arithmetic_encoder.hpp"
#include "laz/integer_compressor.hpp"
#include "laz_test_support.hpp"

namespace {

using las::laz::ArithmeticDecoder;
using las::laz::ArithmeticEncoder;
using las::laz::BitModel;
using las::laz::IntegerCompressor;
using las::laz::MemoryInput;
using las::laz::SymbolModel;

// One operation of a random coding script: what was coded and with what.
struct Op {
  int kind;  // 0 bit, 1 symbol, 2 raw bits, 3 short, 4 int, 5 int64
  // For symbol operations, model is an index into the list of model sizes; bits is used only by
  // raw-bit operations.
  uint32_t model;
  uint32_t bits;
  uint64_t value;
};

TEST(ArithmeticCoder, MixedScriptRoundTripsWithSkewedAndUniformData) {
  // The sizes cover very small alphabets and neighbours of powers of two, such as 16 and 17, as
  // well as large ones.
  const std::vector<uint32_t> sizes = {2, 3, 16, 17, 64, 256, 515, 2048};
  std::mt19937_64 rng(7);
  // The first pass draws uniform values. The second pass makes symbols zero at least 7 times in 8
  // and bits set once in 16, so the adaptive models are tested on uneven data too.
  for (int skew = 0; skew < 2; ++skew) {
    std::vector<Op> ops;
    for (int i = 0; i < 200000; ++i) {
      Op op{};
      op.kind = static_cast<int>(rng() % 6);
      if (op.kind == 1) {
        op.model = static_cast<uint32_t>(rng() % sizes.size());
        const uint32_t n = sizes[op.model];
        op.value = skew ? (rng() % 8 == 0 ? rng() % n : 0) : rng() % n;
      } else if (op.kind == 0) {
        op.value = skew ? (rng() % 16 == 0) : (rng() & 1);
      } else if (op.kind == 2) {
        op.bits = 1 + static_cast<uint32_t>(rng() % 32);
        // The mask keeps the value within op.bits bits; for example 5 bits allows 0 to 31.
        op.value = rng() & ((op.bits == 32) ? 0xFFFFFFFFull : ((1ull << op.bits) - 1));
      } else if (op.kind == 3) {
        op.value = rng() & 0xFFFF;
      } else if (op.kind == 4) {
        op.value = rng() & 0xFFFFFFFF;
      } else {
        op.value = rng();
      }
      ops.push_back(op);
    }
    ArithmeticEncoder enc;
    enc.init();
    BitModel ebit;
    std::vector<SymbolModel> esym;
    for (auto n : sizes) esym.emplace_back(n, false);
    for (const auto& op : ops) {
      switch (op.kind) {
        case 0:
          enc.encode_bit(ebit, static_cast<uint32_t>(op.value));
          break;
        case 1:
          enc.encode_symbol(esym[op.model], static_cast<uint32_t>(op.value));
          break;
        case 2:
          enc.write_bits(op.bits, static_cast<uint32_t>(op.value));
          break;
        case 3:
          enc.write_short(static_cast<uint16_t>(op.value));
          break;
        case 4:
          enc.write_int(static_cast<uint32_t>(op.value));
          break;
        default:
          enc.write_int64(op.value);
          break;
      }
    }
    // done finishes the stream, and bytes are taken only after it.
    enc.done();
    const auto bytes = enc.bytes();

    ArithmeticDecoder<MemoryInput> dec;
    dec.input() = MemoryInput(bytes.data(), bytes.size());
    // The input must be set before start, which begins reading from it.
    dec.start();
    BitModel dbit;
    std::vector<SymbolModel> dsym;
    for (auto n : sizes) dsym.emplace_back(n, true);
    for (size_t i = 0; i < ops.size(); ++i) {
      const auto& op = ops[i];
      uint64_t got = 0;
      switch (op.kind) {
        case 0:
          got = dec.decode_bit(dbit);
          break;
        case 1:
          got = dec.decode_symbol(dsym[op.model]);
          break;
        case 2:
          got = dec.read_bits(op.bits);
          break;
        case 3:
          got = dec.read_short();
          break;
        case 4:
          got = dec.read_int();
          break;
        default:
          got = dec.read_int64();
          break;
      }
      // The first mismatch stops the test, since every later operation would be misaligned as
      // well.
      ASSERT_EQ(got, op.value) << "op " << i << " kind " << op.kind;
    }
    // A correct stream is consumed exactly to its end.
    EXPECT_FALSE(dec.failed());
    // A remaining byte count of zero means the decoder used exactly the bytes the encoder
    // produced.
    EXPECT_EQ(dec.input().remaining(), 0u);
  }
}

TEST(ArithmeticCoder, EmptyStreamAndReadingPastTheEndIsReported) {
  ArithmeticEncoder enc;
  enc.init();
  enc.done();
  // Even a stream with nothing coded produces at least 4 bytes, so giving only 2 makes start
  // itself report failure.
  ASSERT_GE(enc.bytes().size(), 4u);
  const auto bytes = enc.bytes();
  ArithmeticDecoder<MemoryInput> dec;
  dec.input() = MemoryInput(bytes.data(), 2);  // cut short
  dec.start();
  EXPECT_TRUE(dec.failed());
}

// Each case sets a value width and a context count. Its 50000 values cycle through five kinds:
// random, equal to the prediction, the lowest value, the highest value, and within ±1000 of the
// prediction clamped to the range. For an 8-bit case, a prediction of 5 with offset -1000 gives
// -995, which clamps to 0.
TEST(IntegerCompressor, ResidualsOfEveryWidthRoundTrip) {
  struct Case {
    uint32_t bits;
    uint32_t contexts;
  };
  const Case cases[] = {{8, 1}, {16, 4}, {16, 2}, {32, 2}, {32, 22}, {32, 9}};
  std::mt19937 rng(11);
  for (const auto& c : cases) {
    std::vector<int32_t> preds, reals;
    std::vector<uint32_t> ctxs;
    // 32-bit cases span the whole int32 range, while narrower ones run from 0 to 2^bits − 1, so 16
    // bits gives 0 to 65535.
    const int64_t lo = c.bits == 32 ? INT32_MIN : 0;
    const int64_t hi = c.bits == 32 ? INT32_MAX : (int64_t(1) << c.bits) - 1;
    std::uniform_int_distribution<int64_t> any(lo, hi);
    for (int i = 0; i < 50000; ++i) {
      int32_t pred = static_cast<int32_t>(any(rng));
      int32_t real;
      switch (i % 5) {
        case 0:
          real = static_cast<int32_t>(any(rng));
          break;
        case 1:
          real = pred;
          break;
        case 2:
          real = static_cast<int32_t>(lo);
          break;
        case 3:
          real = static_cast<int32_t>(hi);
          break;
        default: {
          const int64_t r = int64_t(pred) + int64_t(rng() % 2001) - 1000;
          real = static_cast<int32_t>(r < lo ? lo : (r > hi ? hi : r));
        }
      }
      preds.push_back(pred);
      reals.push_back(real);
      ctxs.push_back(static_cast<uint32_t>(rng() % c.contexts));
    }
    ArithmeticEncoder enc;
    enc.init();
    IntegerCompressor ic(c.bits, c.contexts, false);
    std::vector<uint32_t> ks;
    for (size_t i = 0; i < preds.size(); ++i) {
      ic.compress(enc, preds[i], reals[i], ctxs[i]);
      // The k value after each value is recorded so the decoding side can be checked against it
      // value by value, not only by its output.
      ks.push_back(ic.k());
    }
    enc.done();
    const auto bytes = enc.bytes();
    ArithmeticDecoder<MemoryInput> dec;
    dec.input() = MemoryInput(bytes.data(), bytes.size());
    dec.start();
    IntegerCompressor id(c.bits, c.contexts, true);
    for (size_t i = 0; i < preds.size(); ++i) {
      const int32_t got = id.decompress(dec, preds[i], ctxs[i]);
      ASSERT_EQ(got, reals[i]) << c.bits << " bits, value " << i;
      ASSERT_EQ(id.k(), ks[i]);
    }
    EXPECT_FALSE(dec.failed());
  }
}

// A format-8 COPC record with 3 extra bytes is 52 bytes. Its first 16 bytes must match fixed
// bytes, and the 64-bit fields at 16 and 24 must be -1. Parsing gives three items and variable
// chunks. Format 6 gives one item, and format 3 is refused for COPC.
TEST(LazVlr, CopcRecordBytesAndRoundTrip) {
  auto f = las::Format::from_number(8);
  f->extra_bytes = 3;
  auto v = las::LazVlr::for_copc(*f);
  ASSERT_TRUE(v);
  const auto bytes = v->to_bytes();
  ASSERT_EQ(bytes.size(), 52u);
  const std::vector<uint8_t> head = {3, 0, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 16), head);
  EXPECT_EQ(laztest::load<int64_t>(bytes, 16), -1);
  EXPECT_EQ(laztest::load<int64_t>(bytes, 24), -1);
  auto back = las::LazVlr::from_bytes(bytes.data(), bytes.size());
  ASSERT_TRUE(back);
  const std::vector<las::LazItem> items = {{10, 30, 3}, {12, 8, 3}, {14, 3, 3}};
  EXPECT_EQ(back->items, items);
  EXPECT_TRUE(back->variable_chunks());
  const auto vlr = v->to_vlr();
  // to_vlr must keep its description within the 32 bytes a VLR header gives it.
  EXPECT_EQ(vlr.user_id, "laszip encoded");
  EXPECT_EQ(vlr.record_id, 22204);
  EXPECT_LE(vlr.description.size(), 32u);

  EXPECT_EQ(las::LazVlr::for_copc(*las::Format::from_number(6))->items.size(), 1u);
  EXPECT_FALSE(las::LazVlr::for_copc(*las::Format::from_number(3)));
  // The standard layout with chunk size 50000 gives compressor 2, that chunk size and three items
  // for format 3.
  auto standard = las::LazVlr::for_standard(*las::Format::from_number(3), 50000);
  EXPECT_EQ(standard->compressor, 2);
  EXPECT_EQ(standard->chunk_size, 50000u);
  EXPECT_EQ(standard->items.size(), 3u);
}

// A record cut to 20 bytes, one cut one byte short, one with byte 2 changed (refused with the LAZ
// error kind) and one with byte 0 changed must all be refused.
TEST(LazVlr, DamagedRecordsAreRefused) {
  auto bytes = las::LazVlr::for_copc(*las::Format::from_number(7))->to_bytes();
  EXPECT_FALSE(las::LazVlr::from_bytes(bytes.data(), 20));
  EXPECT_FALSE(las::LazVlr::from_bytes(bytes.data(), bytes.size() - 1));
  auto bad_coder = bytes;
  bad_coder[2] = 15;
  EXPECT_EQ(las::LazVlr::from_bytes(bad_coder.data(), bad_coder.size()).error().kind,
            las::ErrorKind::Laz);
  auto bad_compressor = bytes;
  bad_compressor[0] = 16;
  EXPECT_FALSE(las::LazVlr::from_bytes(bad_compressor.data(), bad_compressor.size()));
}

// Three hundred random rows are encoded in both forms. The fixed form keeps no per-row point
// counts, so every row reads back with the given 50000. Both forms must fail when cut in half.
TEST(ChunkTable, BothFormsRoundTripAndTruncationFails) {
  std::vector<las::ChunkTableEntry> rows;
  std::mt19937 rng(3);
  for (int i = 0; i < 300; ++i) rows.push_back({1 + rng() % 60000, 100 + rng() % 4000000});
  for (bool variable : {true, false}) {
    const auto bytes = las::encode_chunk_table(rows, variable);
    las::MemorySource src(bytes);
    auto back = las::read_chunk_table(src, variable, 50000);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ((*back)[i].byte_count, rows[i].byte_count);
      EXPECT_EQ((*back)[i].point_count, variable ? rows[i].point_count : 50000u);
    }
    las::MemorySource cut(std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    EXPECT_FALSE(las::read_chunk_table(cut, variable, 50000));
  }
  auto huge = las::encode_chunk_table(rows, true);
  huge[7] = 0x7F;  // a count of about two billion rows
  las::MemorySource lying(huge);
  // This table's count was raised far beyond its rows, and reading it must be refused.
  EXPECT_FALSE(las::read_chunk_table(lying, true, 0));
  las::MemorySource empty(las::encode_chunk_table({}, true));
  // A table with no rows decodes to an empty list.
  EXPECT_TRUE(las::read_chunk_table(empty, true, 0)->empty());
}

// Chunk tables written by other software: the rows must add up to the file.
TEST(ChunkTable, ReadsTheTablesOfRealFiles) {
  // Reads the point data offset, the version and the point count from each fixture's header. The
  // 1.4 point count is read as 64 bits and earlier ones as 32 bits.
  for (const char* name : {"copcjs_ellipsoid.copc.laz", "laspy_simple.copc.laz",
                           "laspy_1_4_w_evlr.laz", "lazperf_autzen_trim.laz"}) {
    const auto file = las_test::read_file(las_test::fixture(name));
    ASSERT_GT(file.size(), 375u) << name;
    const auto point_offset = laztest::load<uint32_t>(file, 96);
    // The first 8 bytes of point data hold the chunk table's offset.
    const auto table_offset = laztest::load<int64_t>(file, point_offset);
    const bool v14 = file[25] == 4;
    const uint64_t points =
        v14 ? laztest::load<uint64_t>(file, 247) : laztest::load<uint32_t>(file, 107);
    // Only the COPC fixtures, picked by name, are read as variable-chunk tables.
    const bool variable = std::string(name).find("copc") != std::string::npos;
    las::MemorySource src(file);
    ASSERT_TRUE(src.seek(static_cast<uint64_t>(table_offset)));
    auto rows = las::read_chunk_table(src, variable, 50000);
    ASSERT_TRUE(rows) << name << ": " << rows.error().message;
    uint64_t bytes = 0, count = 0;
    for (const auto& r : *rows) {
      bytes += r.byte_count;
      count += r.point_count;
    }
    // The chunks start right after those 8 bytes, so their byte counts must add up to exactly the
    // gap before the table.
    EXPECT_EQ(point_offset + 8 + bytes, static_cast<uint64_t>(table_offset)) << name;
    if (variable) {
      EXPECT_EQ(count, points) << name;
    } else {
      // A fixed table holds one row per 50000 points, rounded up; 120001 points give 3 rows.
      EXPECT_EQ(rows->size(), (points + 49999) / 50000) << name;
    }
  }
}

}  // namespace
