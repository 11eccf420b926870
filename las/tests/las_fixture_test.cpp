// Every uncompressed fixture reads as its header says, and its records hash to
// the reference table; damaged copies give errors, never crashes.
#include <gtest/gtest.h>

#include <cstring>

#include "las/reader.hpp"
#include "test_support.hpp"

namespace {

using las_test::fixture;

std::unique_ptr<las::Reader> open_file(const std::string& path) {
  auto source = las::BufferedFileSource::open(path);
  EXPECT_TRUE(source) << path;
  if (!source) return nullptr;
  auto reader = las::Reader::open(std::move(*source));
  EXPECT_TRUE(reader) << path << ": " << reader.error().message;
  return reader ? std::move(*reader) : nullptr;
}

// Hashes every record the reader gives; fails the test on a read error.
std::string hash_records(las::Reader& reader, uint64_t* count) {
  std::vector<uint8_t> record(reader.header().point_format.len());
  las_test::Sha256 sha;
  *count = 0;
  for (;;) {
    auto got = reader.read_record(record.data());
    if (!got) {
      ADD_FAILURE() << "record " << *count << ": " << got.error().message;
      break;
    }
    if (!*got) break;
    sha.update(record.data(), record.size());
    ++*count;
  }
  return sha.hex();
}

TEST(LasFixtures, EveryLasFileMatchesTheReferenceTable) {
  int checked = 0;
  for (const auto& [name, row] : las_test::reference_table()) {
    if (name.size() < 4 || name.substr(name.size() - 4) != ".las") continue;
    SCOPED_TRACE(name);
    auto reader = open_file(fixture(name));
    ASSERT_TRUE(reader);
    const las::Header& h = reader->header();
    EXPECT_EQ(std::to_string(h.number_of_points), row.points);
    EXPECT_EQ(std::to_string(h.point_format.len()), row.record_length);
    EXPECT_EQ(std::to_string(*h.point_format.number()), row.point_format);
    uint64_t count = 0;
    EXPECT_EQ(hash_records(*reader, &count), row.sha256);
    EXPECT_EQ(count, h.number_of_points);
    ++checked;
  }
  EXPECT_GE(checked, 20);
}

TEST(LasFixtures, HeaderFieldsOfKnownFiles) {
  {
    auto r = open_file(fixture("liblas_srs.las"));
    ASSERT_TRUE(r);
    const las::Header& h = r->header();
    EXPECT_EQ(h.version, (las::Version{1, 0}));
    ASSERT_EQ(h.vlrs.size(), 3u);
    EXPECT_EQ(h.vlrs[0].user_id, "LASF_Projection");
    EXPECT_EQ(h.vlrs[0].record_id, 34735);
    EXPECT_EQ(h.vlrs[0].data.size(), 72u);
    EXPECT_EQ(h.vlrs[2].data.size(), 256u);
    EXPECT_EQ(h.generating_software, "TerraScan");
  }
  {
    // WKT as an EVLR after the points.
    auto r = open_file(fixture("laspy_simple1_4.las"));
    ASSERT_TRUE(r);
    const las::Header& h = r->header();
    EXPECT_EQ(h.version, (las::Version{1, 4}));
    ASSERT_EQ(h.evlrs.size(), 1u);
    EXPECT_EQ(h.evlrs[0].user_id, "LASF_Projection");
    EXPECT_EQ(h.evlrs[0].record_id, 2112);
    EXPECT_EQ(h.evlrs[0].data.size(), 157u);
    EXPECT_EQ(h.number_of_points, 22600u);
    EXPECT_TRUE(h.point_format.is_extended);
    EXPECT_TRUE(h.point_format.has_color);
  }
  {
    // Extra bytes and zero-length records.
    auto r = open_file(fixture("laszip_5points_14.las"));
    ASSERT_TRUE(r);
    const las::Header& h = r->header();
    EXPECT_EQ(h.point_format.extra_bytes, 3);
    ASSERT_EQ(h.vlrs.size(), 3u);
    EXPECT_TRUE(h.vlrs[1].data.empty());
    EXPECT_EQ(h.vlrs[2].user_id, "funny");
    las::Point p;
    ASSERT_TRUE(*r->read_point(p));
    EXPECT_EQ(p.extra_bytes.size(), 3u);
    EXPECT_TRUE(p.gps_time.has_value());
    EXPECT_FALSE(p.color.has_value());
  }
  {
    auto r = open_file(fixture("liblas_lots_of_vlr.las"));
    ASSERT_TRUE(r);
    EXPECT_GT(r->header().vlrs.size(), 300u);
  }
}

TEST(LasFixtures, PointsDecodeWithTransforms) {
  auto r = open_file(fixture("lazperf_autzen_trim.las"));
  ASSERT_TRUE(r);
  const las::Header& h = r->header();
  las::Point p;
  uint64_t n = 0;
  while (true) {
    auto got = r->read_point(p);
    ASSERT_TRUE(got);
    if (!*got) break;
    ASSERT_TRUE(h.bounds.contains({p.x, p.y, p.z})) << n;
    ASSERT_TRUE(p.color && p.gps_time);
    ++n;
  }
  EXPECT_EQ(n, 110000u);
  // The end stays the end.
  EXPECT_FALSE(*r->read_point(p));
}

// A file cut at any byte of its header part is refused; cut inside the points
// it opens holding the whole records left, and one read past them tells the
// shortfall for all the missing points at once.
TEST(LasFixtures, TruncationGivesErrorsNeverCrashes) {
  for (const char* name : {"liblas_srs.las", "laspy_simple1_4.las", "laszip_5points_14.las"}) {
    SCOPED_TRACE(name);
    const auto bytes = las_test::read_file(fixture(name));
    auto full = open_file(fixture(name));
    ASSERT_TRUE(full);
    const uint64_t n = full->header().number_of_points;
    const size_t record_len = full->header().point_format.len();
    size_t point_data = 0;
    {
      auto raw = las::RawHeader::parse(bytes.data(), bytes.size());
      ASSERT_TRUE(raw);
      point_data = raw->offset_to_point_data;
    }
    for (size_t cut = 0; cut < point_data; ++cut) {
      auto reader = las::Reader::open(std::make_unique<las::MemorySource>(
          std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut)));
      ASSERT_FALSE(reader) << "cut at " << cut;
      EXPECT_FALSE(reader.error().message.empty());
    }
    // Cut in the middle of the third record (EVLRs, if any, are lost too).
    const size_t cut = point_data + 2 * record_len + record_len / 2;
    if (cut >= bytes.size() || n < 3) continue;
    std::vector<uint8_t> head(bytes.begin(), bytes.begin() + cut);
    auto reader = las::Reader::open(std::make_unique<las::MemorySource>(head));
    if (!reader) continue;  // a file whose EVLRs were cut away is refused
    EXPECT_EQ((*reader)->point_data_extent().readable, 2u);
    las::Point p;
    uint64_t points = 0, errors = 0;
    for (;;) {
      auto got = (*reader)->read_point(p);
      if (!got) {
        ++errors;
        EXPECT_EQ(got.error().message, "the file ends inside its point data");
        continue;
      }
      if (!*got) break;
      ++points;
    }
    EXPECT_EQ(points, 2u);
    EXPECT_EQ(errors, 1u);
    EXPECT_EQ((*reader)->read_loss().points, n - 2);
  }
}

// A header that claims far more points than a small file holds: the reader
// ends right after the records there are, with one error standing for all the
// missing points, and never tries them one by one.
TEST(LasFixtures, AForgedPointCountEndsAfterTheRecordsHeld) {
  auto bytes = las_test::read_file(fixture("lazperf_point10.las"));
  const uint32_t forged = 0xFFFFFFFFu;
  std::memcpy(bytes.data() + 107, &forged, 4);
  auto reader = las::Reader::open(std::make_unique<las::MemorySource>(bytes));
  ASSERT_TRUE(reader) << reader.error().message;
  ASSERT_EQ((*reader)->header().number_of_points, forged);
  EXPECT_EQ((*reader)->point_data_extent().readable, 1065u);
  EXPECT_EQ((*reader)->point_data_extent().shortfall, "the file ends inside its point data");
  las::Point p;
  uint64_t calls = 0, points = 0;
  for (;;) {
    ++calls;
    auto got = (*reader)->read_point(p);
    if (got && !*got) break;
    points += got.has_value();
    ASSERT_LT(calls, 2000u);
  }
  EXPECT_EQ(points, 1065u);
  EXPECT_EQ(calls, 1065u + 2);  // the points, one error, the end
  EXPECT_EQ((*reader)->read_loss().points, forged - 1065u);
  EXPECT_EQ((*reader)->read_loss().first_reason, "the file ends inside its point data");
}

TEST(LasFixtures, BadInputsAreRefusedWithClearErrors) {
  auto open_bytes = [](std::vector<uint8_t> b) {
    return las::Reader::open(std::make_unique<las::MemorySource>(std::move(b)));
  };
  const auto good = las_test::read_file(fixture("liblas_1.2_3.las"));
  {
    auto text = std::vector<uint8_t>(300, 'a');
    auto r = open_bytes(text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, las::ErrorKind::Las);
    EXPECT_NE(r.error().message.find("signature"), std::string::npos);
  }
  {
    auto b = good;
    b[105] = 10;  // record length below the format's 34 bytes
    b[106] = 0;
    auto r = open_bytes(b);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("record length"), std::string::npos) << r.error().message;
  }
  {
    auto b = good;
    b[96] = 0xff;  // offset to point data far outside the file
    b[97] = 0xff;
    b[98] = 0xff;
    auto r = open_bytes(b);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("past the end"), std::string::npos) << r.error().message;
  }
  {
    auto b = good;
    b[94] = 100;  // header size below the standard size
    b[95] = 0;
    EXPECT_FALSE(open_bytes(b));
  }
  {
    auto b = good;
    b[104] = 11;  // unknown point format
    auto r = open_bytes(b);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "invalid point format: point format 11");
  }
  {
    auto b = good;
    b[100] = 200;  // far more VLRs than the file holds
    auto r = open_bytes(b);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("vlr"), std::string::npos) << r.error().message;
  }
}

}  // namespace
