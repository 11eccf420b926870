// LAZ decoding against the real files: every fixture the reference decoder
// could read gives its records bit for bit, equal to its LAS twin; damaged
// files give clear errors and never crash.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "las/laz.hpp"
#include "las/reader.hpp"
#include "test_support.hpp"

namespace {

using las_test::fixture;

las::Result<std::unique_ptr<las::Reader>> open_path(const std::string& path) {
  auto source = las::BufferedFileSource::open(path);
  if (!source) return las::unexpected(source.error());
  return las::Reader::open(std::move(*source));
}

las::Result<std::unique_ptr<las::Reader>> open_bytes(std::vector<uint8_t> bytes) {
  return las::Reader::open(std::make_unique<las::MemorySource>(std::move(bytes)));
}

// Reads every record; counts points, errors and the points they passed over,
// hashes the points.
struct ReadAll {
  uint64_t points = 0;
  uint64_t errors = 0;
  uint64_t lost = 0;
  std::string sha;
  std::string first_error;
};

ReadAll read_all(las::Reader& r) {
  ReadAll out;
  std::vector<uint8_t> rec(r.header().point_format.len());
  las_test::Sha256 sha;
  for (;;) {
    auto got = r.read_record(rec.data());
    if (!got) {
      if (out.errors++ == 0) out.first_error = got.error().message;
      continue;
    }
    if (!*got) break;
    sha.update(rec.data(), rec.size());
    ++out.points;
  }
  out.sha = sha.hex();
  out.lost = r.read_loss().points;
  return out;
}

bool is_laz(const std::string& name) {
  return name.size() > 4 && name.substr(name.size() - 4) == ".laz";
}

TEST(LazFixtures, DecodeBitExactlyToTheReference) {
  int checked = 0;
  for (const auto& [name, row] : las_test::reference_table()) {
    if (!is_laz(name) || row.sha256 == "-") continue;
    SCOPED_TRACE(name);
    auto reader = open_path(fixture(name));
    ASSERT_TRUE(reader) << reader.error().message;
    ASSERT_NE((*reader)->laz_vlr(), nullptr);
    EXPECT_EQ(std::to_string((*reader)->header().number_of_points), row.points);
    const ReadAll all = read_all(**reader);
    EXPECT_EQ(all.errors, 0u) << all.first_error;
    EXPECT_EQ(std::to_string(all.points), row.points);
    EXPECT_EQ(all.sha, row.sha256);
    ++checked;
  }
  EXPECT_GE(checked, 18);
}

TEST(LazFixtures, TwinsGiveEqualPoints) {
  for (const auto& [laz, las] : std::vector<std::pair<std::string, std::string>>{
           {"lazperf_autzen_trim.laz", "lazperf_autzen_trim.las"},
           {"lazperf_extrabytes.laz", "lazperf_extrabytes.las"},
           {"liblas_1.2-with-color.laz", "liblas_1.2-with-color.las"},
           {"lazperf_point10.las.laz", "lazperf_point10.las"}}) {
    SCOPED_TRACE(laz);
    auto a = open_path(fixture(laz));
    auto b = open_path(fixture(las));
    ASSERT_TRUE(a && b);
    EXPECT_EQ((*a)->header().number_of_points_by_return, (*b)->header().number_of_points_by_return);
    las::Point p, q;
    uint64_t n = 0;
    for (;;) {
      auto ga = (*a)->read_point(p);
      auto gb = (*b)->read_point(q);
      ASSERT_TRUE(ga && gb);
      ASSERT_EQ(*ga, *gb);
      if (!*ga) break;
      ASSERT_EQ(p, q) << "point " << n;
      ++n;
    }
    EXPECT_EQ(n, (*b)->header().number_of_points);
  }
}

TEST(LazFixtures, BrokenFilesAreRefused) {
  const struct {
    const char* file;
    const char* message_part;
  } cases[] = {
      {"laszip_broken_coder.laz", "coder"},
      {"laszip_broken_compressor.laz", "compressor"},
      {"laszip_broken_type.laz", "unsupported LAZ item: type 22"},
      {"laszip_broken_version.laz", "version 6"},
      {"lazio_libLAS_1.2.laz", "compressor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto r = open_path(fixture(c.file));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, las::ErrorKind::Laz);
    EXPECT_NE(r.error().message.find(c.message_part), std::string::npos) << r.error().message;
  }
}

// Cut anywhere: the open fails, or the file opens without its chunk table (it
// ends the file) and so holds no point the reader can vouch for: one read tells
// the shortfall, and the end follows. Never a crash, never a hang.
TEST(LazFixtures, TruncationGivesErrors) {
  const auto bytes = las_test::read_file(fixture("lazperf_point-color-time.las.laz"));
  auto full = open_bytes(bytes);
  ASSERT_TRUE(full);
  const uint64_t n = (*full)->header().number_of_points;
  auto raw = las::RawHeader::parse(bytes.data(), bytes.size());
  ASSERT_TRUE(raw);
  for (size_t cut = 0; cut < bytes.size(); cut += (cut < raw->offset_to_point_data + 64 ? 1 : 97)) {
    auto r = open_bytes(std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut));
    if (!r) {
      EXPECT_FALSE(r.error().message.empty());
      continue;
    }
    SCOPED_TRACE(cut);
    const ReadAll all = read_all(**r);
    if ((*r)->point_data_extent().readable == n) {
      // Only the last bytes of the table's coder were cut, which decoding never needs.
      EXPECT_GT(cut, bytes.size() - 16);
      EXPECT_EQ(all.points, n);
      continue;
    }
    EXPECT_EQ((*r)->point_data_extent().readable, 0u);
    EXPECT_EQ(all.points, 0u);
    EXPECT_EQ(all.errors, 1u);
    EXPECT_EQ(all.lost, n);
    EXPECT_EQ(all.first_error.rfind("the LAZ chunk table is missing or unreadable: ", 0), 0u);
  }
}

// Every byte of the header part inverted in turn: the file opens or is refused,
// reads give points or errors, never a crash.
TEST(LazFixtures, DamagedHeaderBytes) {
  const auto bytes = las_test::read_file(fixture("lazperf_point-color-time.las.laz"));
  auto raw = las::RawHeader::parse(bytes.data(), bytes.size());
  ASSERT_TRUE(raw);
  std::vector<uint8_t> rec(1 << 16);
  for (size_t at = 0; at < raw->offset_to_point_data + 16; ++at) {
    auto b = bytes;
    b[at] ^= 0xFF;
    auto r = open_bytes(b);
    if (!r) {
      EXPECT_FALSE(r.error().message.empty()) << at;
      continue;
    }
    ASSERT_LE((*r)->header().point_format.len(), rec.size());
    for (int i = 0; i < 1100; ++i) {
      auto got = (*r)->read_record(rec.data());
      if (got && !*got) break;
    }
  }
}

// Random bytes over part of the first chunk: errors or other points, never a
// crash; every read still counts, and the later chunks decode unharmed.
TEST(LazFixtures, RandomBytesInAChunk) {
  const auto bytes = las_test::read_file(fixture("lazperf_autzen_trim.laz"));
  auto raw = las::RawHeader::parse(bytes.data(), bytes.size());
  ASSERT_TRUE(raw);
  auto original = open_bytes(bytes);
  ASSERT_TRUE(original);
  const size_t len = (*original)->header().point_format.len();
  std::vector<uint8_t> want(110000 * len);
  for (size_t i = 0; i < 110000; ++i) ASSERT_TRUE(*(*original)->read_record(&want[i * len]));
  std::mt19937 rng(7);
  std::vector<uint8_t> rec(len);
  uint64_t rounds_with_errors = 0;
  for (int round = 0; round < 20; ++round) {
    auto damaged = bytes;
    // The first chunk (50,000 points) spans well over 200,000 bytes.
    const size_t at = raw->offset_to_point_data + 8 + len + rng() % 200000;
    const size_t n = 1 + rng() % 64;
    for (size_t i = at; i < at + n; ++i) damaged[i] = uint8_t(rng());
    auto r = open_bytes(damaged);
    ASSERT_TRUE(r);
    // An error passes over the rest of its chunk: at most one per round.
    uint64_t errors = 0;
    for (uint64_t i = 0;; ++i) {
      auto got = (*r)->read_record(rec.data());
      if (!got) {
        ++errors;
        i += (*r)->read_loss().points - 1;
        ASSERT_EQ(i, 49999u) << "the error passes over the first chunk's other points";
        continue;
      }
      if (!*got) {
        EXPECT_EQ(i, 110000u);
        break;
      }
      if (i >= 50000) {
        ASSERT_EQ(0, std::memcmp(rec.data(), &want[i * len], len)) << i;
      }
    }
    EXPECT_LE(errors, 1u);
    rounds_with_errors += errors;
  }
  // Most damage is noticed (the rest decodes to other points).
  EXPECT_GT(rounds_with_errors, 5u);
}

// A chunk table that does not fit the file vouches for no point; one that lists
// fewer points than the header vouches for those. Either way the reads end at
// once past them, with one error for all the points that are missing.
TEST(LazFixtures, LyingChunkTablesVouchForWhatTheyCan) {
  const auto bytes = las_test::read_file(fixture("lazperf_autzen_trim.laz"));
  auto raw = las::RawHeader::parse(bytes.data(), bytes.size());
  ASSERT_TRUE(raw);
  const size_t data = raw->offset_to_point_data;
  int64_t table = 0;
  std::memcpy(&table, bytes.data() + data, 8);
  auto check = [](const std::vector<uint8_t>& b, uint64_t readable, const std::string& reason) {
    auto r = open_bytes(b);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ((*r)->point_data_extent().readable, readable);
    const ReadAll all = read_all(**r);
    EXPECT_EQ(all.points, readable);
    EXPECT_EQ(all.errors, 1u);
    EXPECT_EQ(all.lost, 110000u - readable);
    EXPECT_EQ(all.first_error.rfind(reason, 0), 0u) << all.first_error;
    EXPECT_EQ(all.first_error, (*r)->point_data_extent().shortfall);
  };
  for (int64_t lie : {int64_t(0), int64_t(data), table - 100, table + 3, int64_t(bytes.size()) + 10,
                      int64_t(-5)}) {
    SCOPED_TRACE(lie);
    auto b = bytes;
    std::memcpy(b.data() + data, &lie, 8);
    check(b, 0, "the LAZ chunk table is missing or unreadable: ");
  }
  {
    SCOPED_TRACE("a forged chunk count far beyond what the point data can hold");
    auto b = bytes;
    const uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(b.data() + table + 4, &huge, 4);
    check(b, 0, "the LAZ chunk table is missing or unreadable: it lists 4294967280 chunks");
  }
  {
    SCOPED_TRACE("a table of one chunk where the header counts three");
    std::vector<las::ChunkTableEntry> one{{50000, 1000}};
    auto b = std::vector<uint8_t>(bytes.begin(), bytes.begin() + table);
    const auto encoded = las::encode_chunk_table(one, false);
    b.insert(b.end(), encoded.begin(), encoded.end());
    check(b, 50000, "the LAZ chunk table lists fewer points than the header");
  }
}

}  // namespace
