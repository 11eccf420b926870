// Inputs cut short, with a forged point count or with a damaged chunk: the
// validation tells where the header part shows it, and a conversion never ends
// as a success with points left out.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "conversion_fixture.hpp"
#include "convert/bounds_scan.hpp"
#include "convert/write_step.hpp"
#include "las/reader.hpp"
#include "pointcloud/convert/conversion.hpp"
#include "pointcloud/convert/validation.hpp"

namespace {

using Bytes = std::vector<uint8_t>;
using convert_test::grouped;

Bytes read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A copy of the file at `from`, changed by `edit`, under `name` in the test folder.
std::string altered(const std::string& from, const std::string& name,
                    const std::function<void(Bytes&)>& edit) {
  Bytes bytes = read_bytes(from);
  edit(bytes);
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

uint32_t u32_at(const Bytes& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

constexpr size_t kOffsetToPointData = 96;
constexpr size_t kRecordLength = 105;
constexpr size_t kLegacyCount = 107;
constexpr size_t kCount = 247;  // the 64-bit count of a LAS 1.4 header

constexpr uint64_t kLasPoints = 3000;
constexpr uint64_t kLazPoints = 60000;  // a chunk of 50,000 points and one of 10,000

std::string plain_input() {
  static const std::string path =
      convert_test::write_las("integrity.las", kLasPoints, {}, 500000, 5500000, {}, 1);
  return path;
}

std::string laz_input() {
  static const std::string path =
      convert_test::write_las("integrity.laz", kLazPoints, {}, 500000, 5500000, {}, 3, true);
  return path;
}

// The plain input cut in the middle of its record 1234.
std::string cut_las() {
  return altered(plain_input(), "integrity_cut.las", [](Bytes& b) {
    const size_t len = b[kRecordLength] | b[kRecordLength + 1] << 8;
    b.resize(u32_at(b, kOffsetToPointData) + 1234 * len + len / 2);
  });
}

// The plain input with a header that claims 4,294,967,295 points.
std::string forged_las() {
  return altered(plain_input(), "integrity_forged.las", [](Bytes& b) {
    const uint32_t legacy = 0xFFFFFFFFu;
    const uint64_t count = legacy;
    std::memcpy(b.data() + kLegacyCount, &legacy, 4);
    std::memcpy(b.data() + kCount, &count, 8);
  });
}

// The LAZ input cut in half: its chunk table, at the end, is gone.
std::string cut_laz() {
  return altered(laz_input(), "integrity_cut.laz", [](Bytes& b) { b.resize(b.size() / 2); });
}

// The LAZ input with 200 bytes scrambled in the middle of its first chunk.
std::string damaged_laz() {
  return altered(laz_input(), "integrity_damaged.laz", [](Bytes& b) {
    int64_t table = 0;
    std::memcpy(&table, b.data() + u32_at(b, kOffsetToPointData), 8);
    const size_t at = static_cast<size_t>(table) * 5 / 12;  // in the first of two chunks
    uint32_t x = 12345;
    for (size_t i = at; i < at + 200; ++i) {
      x = x * 1103515245u + 12345u;
      b[i] = static_cast<uint8_t>(x >> 16);
    }
  });
}

uint64_t points_read(const std::string& path) {
  auto reader = las::Reader::open(std::move(*las::BufferedFileSource::open(path)));
  las::Point p;
  uint64_t n = 0;
  for (;;) {
    auto got = (*reader)->read_point(p);
    if (got && !*got) return n;
    n += got.has_value();
  }
}

TEST(InputIntegrity, ShortOrDamagedInputsAreRefusedByValidationOrConversion) {
  const std::string damaged = damaged_laz();
  const uint64_t damaged_read = points_read(damaged);
  ASSERT_GE(damaged_read, 10000u);  // the second chunk is whole
  ASSERT_LT(damaged_read, kLazPoints);

  const std::string prefix = "Input file is truncated or damaged: ";
  const struct {
    const char* name;
    std::string path;
    bool valid;  // what validate_file answers; the conversion fails either way
    std::string text;
  } cases[] = {
      {"cut", cut_las(), false,
       prefix + "1,234 of 3,000 points could be read (the file ends inside its point data)"},
      {"forged count", forged_las(), false,
       prefix +
           "3,000 of 4,294,967,295 points could be read (the file ends inside its point data)"},
      {"LAZ cut", cut_laz(), false,
       prefix + "0 of 60,000 points could be read (the LAZ chunk table is missing or unreadable: "
                "its offset "},
      {"damaged chunk", damaged, true,
       prefix + grouped(damaged_read) + " of 60,000 points could be read (corrupt LAZ chunk data)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = pointcloud::validate_file(c.path);
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(v->valid, c.valid);
    if (!c.valid) {
      ASSERT_TRUE(v->message);
      EXPECT_EQ(v->message->rfind(c.text, 0), 0u) << *v->message;
    }

    const Bytes before = read_bytes(c.path);
    auto log = std::make_shared<convert_test::RunLog>();
    const std::string out = ::testing::TempDir() + "integrity_out.copc.laz";
    auto result = pointcloud::run_conversion(
        {std::make_unique<convert_test::RecordingReporter>(log), c.path, out, {}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind(c.text, 0), 0u) << result.error();
    EXPECT_EQ(result.error().find("cancelled"), std::string::npos);
    for (const auto& e : log->events) {
      EXPECT_NE(e.status, "done");
      EXPECT_EQ(e.message.value_or("").find("Warning"), std::string::npos) << *e.message;
    }
    EXPECT_EQ(read_bytes(c.path), before);
  }
}

// A few-kilobyte file that claims 4,294,967,295 points: both passes over the
// points end after the 3,000 records there are and one error for the rest.
// Each pass asks for a cancel once per read, which counts the reads.
TEST(InputIntegrity, PassesEndAtTheLastRecordHeld) {
  const std::string forged = forged_las();
  const std::string text =
      "Input file is truncated or damaged: 3,000 of 4,294,967,295 points could be read (the file "
      "ends inside its point data)";
  auto log = std::make_shared<convert_test::RunLog>();
  log->cancel_at = UINT64_MAX;  // never, but every question is counted
  convert_test::RecordingReporter reporter(log);

  auto scan = pointcloud::scan_bounds(forged, 0xFFFFFFFFu, reporter, nullptr);
  ASSERT_FALSE(scan);
  EXPECT_EQ(scan.error(), text);
  EXPECT_EQ(log->questions, kLasPoints + 1);

  // The write step, with header bounds that leave some points outside the
  // writer's cube: the points lost, not the rejections, decide its result.
  log->questions = 0;
  log->events.clear();
  las::Header header =
      (*las::Reader::open(std::move(*las::BufferedFileSource::open(forged))))->header();
  header.bounds = {{500000, 5500000, 100}, {500010, 5500100, 130}};
  auto written = pointcloud::write_copc(
      std::move(*las::BufferedFileSource::open(forged)), header, kLasPoints,
      std::move(*las::OutputFile::create(::testing::TempDir() + "integrity_write.copc.laz")),
      reporter, forged, nullptr);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error(), text);
  EXPECT_EQ(log->questions, kLasPoints + 1);
  for (const auto& e : log->events) EXPECT_EQ(e.message, "Writing COPC...");
}

}  // namespace
