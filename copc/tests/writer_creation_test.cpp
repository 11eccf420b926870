/*
 * Covers what a writer does before any point arrives: which input records survive and in what
 * order, the vertical datum fix on WKT text, checks on bounds and point formats, the root cube,
 * and the bytes written at creation. Most tests build a header with make_header, call
 * create_writer on a temporary file and read the bytes back; the record rules are also called
 * directly through classify_record and keep_records. Whenever creation fails, the file is checked
 * to hold no bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "writer/creation_steps.hpp"
#include "writer_fixture.hpp"

namespace {

using copc::Bounds;
using copc::CopcErrorKind;
using copc::detail::RecordTreatment;
using namespace copc_test;

// Copies the string's bytes, embedded NULs included, for use as record data.
std::vector<uint8_t> bytes_of(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// User ids match without regard to case, as the mixed-case rows show. copc records 1 and 1000 go
// while 2 stays. LASF_Spec ids 100 to 354 and 65535 go while 4, 99 and 355 stay. GeoTIFF key
// records 34735 to 34737 go, and 2112 under LASF_Projection is kept as WKT. Id 22204 goes only
// under the laszip encoded user id.
TEST(KeptRecords, TreatmentByUserIdAndRecordId) {
  struct Case {
    const char* user;
    uint16_t id;
    RecordTreatment want;
  };
  const Case cases[] = {
      {"copc", 1, RecordTreatment::Drop},
      {"COPC", 1, RecordTreatment::Drop},
      {"copc", 1000, RecordTreatment::Drop},
      {"copc", 2, RecordTreatment::Keep},
      {"laszip encoded", 22204, RecordTreatment::Drop},
      {"LASzip Encoded", 22204, RecordTreatment::Drop},
      {"LASF_Spec", 4, RecordTreatment::Keep},
      {"LASF_Spec", 99, RecordTreatment::Keep},
      {"LASF_Spec", 100, RecordTreatment::Drop},
      {"LASF_Spec", 200, RecordTreatment::Drop},
      {"lasf_spec", 354, RecordTreatment::Drop},
      {"LASF_Spec", 355, RecordTreatment::Keep},
      {"LASF_Spec", 65535, RecordTreatment::Drop},
      {"LASF_Projection", 34735, RecordTreatment::Drop},
      {"LASF_Projection", 34736, RecordTreatment::Drop},
      {"LASF_PROJECTION", 34737, RecordTreatment::Drop},
      {"LASF_Projection", 2112, RecordTreatment::KeepWkt},
      {"lasf_projection", 2112, RecordTreatment::KeepWkt},
      {"LASF_Projection", 2111, RecordTreatment::Keep},
      {"someone", 22204, RecordTreatment::Keep},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(copc::detail::classify_record(las::Vlr{c.user, c.id, "", {}}), c.want)
        << c.user << " " << c.id;
  }
}

// A 2005, is inserted right after the first comma that follows the name of the first VERT_DATUM.
// The text is unchanged when it has no VERT_DATUM, has no comma after the name, already has a
// number there after whitespace, or is not UTF-8.
TEST(VerticalDatumFix, Cases) {
  struct Case {
    std::string in;
    std::string want;
  };
  // Built with an explicit length, since a literal alone would end at its first NUL.
  const std::string nul2("\0\0", 2);
  // A no-break space; the case below shows it is skipped like ordinary whitespace before the
  // number.
  const std::string nbsp = "\xc2\xa0";
  const Case cases[] = {
      {"GEOGCS[\"WGS 84\"]", "GEOGCS[\"WGS 84\"]"},
      {"VERT_DATUM[\"NAVD88\",AUTHORITY[\"EPSG\",\"5103\"]]",
       "VERT_DATUM[\"NAVD88\",2005,AUTHORITY[\"EPSG\",\"5103\"]]"},
      // Inserted right after the comma, before the space.
      {"VERT_DATUM[\"NAVD88\", AUTHORITY[\"EPSG\",\"5103\"]]",
       "VERT_DATUM[\"NAVD88\",2005, AUTHORITY[\"EPSG\",\"5103\"]]"},
      {"VERT_DATUM[\"NAVD88\",2005,AUTHORITY[\"EPSG\",\"5103\"]]",
       "VERT_DATUM[\"NAVD88\",2005,AUTHORITY[\"EPSG\",\"5103\"]]"},
      {"VERT_DATUM[\"NAVD88\", \t\n 2005]", "VERT_DATUM[\"NAVD88\", \t\n 2005]"},
      {"VERT_DATUM[\"NAVD88\"," + nbsp + "2005]", "VERT_DATUM[\"NAVD88\"," + nbsp + "2005]"},
      // The datum name ends the text: the type still goes in.
      {"VERT_DATUM[\"NAVD88\",", "VERT_DATUM[\"NAVD88\",2005,"},
      {"VERT_DATUM[\"NAVD88\"]", "VERT_DATUM[\"NAVD88\"]"},
      // Only the first datum counts; a quote before it does not.
      {"X[\"a\",1],VERT_DATUM[\"b\",C],VERT_DATUM[\"c\",D]",
       "X[\"a\",1],VERT_DATUM[\"b\",2005,C],VERT_DATUM[\"c\",D]"},
      // Trailing NULs go when the text changes and stay when it does not.
      {"VERT_DATUM[\"NAVD88\",A]" + nul2, "VERT_DATUM[\"NAVD88\",2005,A]"},
      {"VERT_DATUM[\"NAVD88\",1]" + nul2, "VERT_DATUM[\"NAVD88\",1]" + nul2},
      {"GEOGCS" + nul2, "GEOGCS" + nul2},
      // Not UTF-8: unchanged.
      {"VERT_DATUM[\"NAV\xff\",A]", "VERT_DATUM[\"NAV\xff\",A]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(copc::fix_vertical_datum_wkt(bytes_of(c.in)), bytes_of(c.want)) << c.in;
  }
}

// Builds a record with a fixed description and the given text as its data.
las::Vlr record(const char* user, uint16_t id, const std::string& data = "d") {
  return las::Vlr{user, id, "desc", bytes_of(data)};
}

// The copc VLR is dropped and the other VLRs keep their order. The WKT EVLR becomes the last VLR
// with its datum fixed, and the remaining EVLRs stay in order. Because a WKT is present, the
// callback is never called.
TEST(KeptRecords, WktEvlrMovesBehindTheVlrsAndIsFixed) {
  las::Header h = make_header(6, cube100());
  h.vlrs = {record("copc", 1), record("mine", 7), record("LASF_Spec", 4)};
  h.evlrs = {record("first", 1), record("LASF_Projection", 2112, "VERT_DATUM[\"v\",X]"),
             record("last", 2)};
  int calls = 0;
  auto kept = copc::detail::keep_records(h, [&](const las::Header&) {
    ++calls;
    return std::optional<std::string>("unused");
  });
  ASSERT_EQ(kept.vlrs.size(), 3u);
  EXPECT_EQ(kept.vlrs[0].user_id, "mine");
  EXPECT_EQ(kept.vlrs[1].user_id, "LASF_Spec");
  EXPECT_EQ(kept.vlrs[2].record_id, 2112);
  EXPECT_EQ(kept.vlrs[2].data, bytes_of("VERT_DATUM[\"v\",2005,X]"));
  ASSERT_EQ(kept.evlrs.size(), 2u);
  EXPECT_EQ(kept.evlrs[0].user_id, "first");
  EXPECT_EQ(kept.evlrs[1].user_id, "last");
  EXPECT_EQ(calls, 0);
}

// Without a WKT record, the GeoTIFF key records are dropped and replaced by one WKT VLR that
// carries the callback's text and an empty description. When the callback gives nothing or is
// empty, nothing replaces them.
TEST(KeptRecords, GeoTiffKeysGiveWayToWkt) {
  las::Header h = make_header(6, cube100());
  h.vlrs = {record("LASF_Projection", 34735), record("LASF_Projection", 34736),
            record("LASF_Projection", 34737)};
  std::string wkt = "PROJCS[\"from table\"]";
  auto with_code = copc::detail::keep_records(
      h, [&](const las::Header&) { return std::optional<std::string>(wkt); });
  ASSERT_EQ(with_code.vlrs.size(), 1u);
  EXPECT_EQ(with_code.vlrs[0], (las::Vlr{"LASF_Projection", 2112, "", bytes_of(wkt)}));

  auto without_code = copc::detail::keep_records(
      h, [](const las::Header&) { return std::optional<std::string>(); });
  EXPECT_TRUE(without_code.vlrs.empty());
  EXPECT_TRUE(copc::detail::keep_records(h, {}).vlrs.empty());

  // A WKT present: kept, GeoTIFF dropped, nothing added.
  h.vlrs.push_back(record("LASF_Projection", 2112, "GEOGCS[]"));
  auto both = copc::detail::keep_records(
      h, [&](const las::Header&) { return std::optional<std::string>(wkt); });
  ASSERT_EQ(both.vlrs.size(), 1u);
  EXPECT_EQ(both.vlrs[0].data, bytes_of("GEOGCS[]"));
}

// A zero extent on any axis, an infinite or NaN coordinate, or a subnormal extent fails with
// BoundsNotNormal. The error carries the bounds as given, and no bytes are written.
TEST(CreateWriter, RefusesBoundsThatAreNotNormal) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Bounds bad[] = {
      {{5, 0, 0}, {5, 100, 100}},       // flat in x
      {{0, 0, 7}, {100, 100, 7}},       // flat in z
      {{0, 0, 0}, {inf, 100, 100}},     // infinite
      {{0, nan, 0}, {100, 100, 100}},   // NaN
      {{0, 0, 0}, {100, 100, 1e-310}},  // subnormal extent
  };
  for (const Bounds& b : bad) {
    TempFile f("bounds");
    auto w = copc::create_writer(create_file(f), make_header(6, b));
    ASSERT_FALSE(w) << copc::debug_bounds(b);
    EXPECT_EQ(w.error().kind, CopcErrorKind::BoundsNotNormal);
    EXPECT_EQ(copc::debug_bounds(w.error().bounds), copc::debug_bounds(b));
    EXPECT_TRUE(f.bytes().empty());
  }
  // The sign of an extent does not matter.
  TempFile f("reversed");
  EXPECT_TRUE(copc::create_writer(create_file(f), make_header(6, {{100, 0, 0}, {0, 100, 100}})));
}

// Boxes whose centre +- half the largest extent rounds inside them: the cube
// is widened by a few units in the last place, and a point on any face of the
// box is placed, in the root and below it, greedily and by sampling.
TEST(CreateWriter, RootCubeHoldsItsBoxFacesIncluded) {
  const Bounds boxes[] = {
      {{1.0, 1.0, 1.0}, {1.3, 1.2, 1.1}},
      {{763774.62, 4000000, 100}, {764029.70, 4000010, 110}},
      {{500000, 5500000, 100}, {500019.93, 5500005, 105}},
      // y is widest: centre + h holds y, but the last child's upper face on
      // y, worked out from the x side, falls short without widening.
      {{385565.88, 172643.98, 495.0}, {385571.38, 172795.41, 547.13}},
  };
  for (const Bounds& box : boxes) {
    for (const bool sampled : {false, true}) {
      SCOPED_TRACE(copc::debug_bounds(box) + (sampled ? " sampled" : " greedy"));
      TempFile f("cube");
      las::Header h = make_header(6, box);
      // Offsets at the box minimum with a 0.001 scale keep the stored integers small for these
      // large coordinates.
      h.transforms = las::Transforms{{0.001, box.min.x}, {0.001, box.min.y}, {0.001, box.min.z}};
      auto w = copc::create_writer(create_file(f), h);
      ASSERT_TRUE(w);
      copc::CopcWriter& writer = **w;
      const copc::CopcInfo& info = writer.copc_info;
      const Bounds& cube = writer.tree.root_cube();
      // The root cube must hold the whole box, faces included, and its faces lie at centre ±
      // halfsize.
      EXPECT_TRUE(cube.contains(box.min) && cube.contains(box.max));
      EXPECT_EQ(cube.max.x, info.center_x + info.halfsize);
      EXPECT_EQ(cube.min.y, info.center_y - info.halfsize);
      // The halfsize that centre minus minimum would give on the widest axis. The writer may widen
      // it only by up to two units in the last place of the largest coordinate.
      const double naive =
          std::fmax(std::fmax(info.center_z - box.min.z, info.center_y - box.min.y),
                    info.center_x - box.min.x);
      // A unit or two in the last place of the coordinates.
      const double far =
          std::fmax(std::fabs(box.max.x), std::fmax(std::fabs(box.max.y), std::fabs(box.max.z)));
      EXPECT_LE(info.halfsize - naive, 2 * (std::nextafter(far, HUGE_VAL) - far));
      // At levels 1 to 3, the upper face of the last child, index 2^level, worked out from the
      // cube's minimum, must reach the box's maximum on each axis.
      for (int32_t level = 1; level <= 3; ++level) {
        const int64_t last = int64_t{1} << level;
        EXPECT_GE(writer.tree.face(level, last, cube.min.x), box.max.x);
        EXPECT_GE(writer.tree.face(level, last, cube.min.y), box.max.y);
        EXPECT_GE(writer.tree.face(level, last, cube.min.z), box.max.z);
      }

      // The box's eight corners: every face of it holds four.
      std::vector<las::Point> corners;
      // Bits 0, 1 and 2 of i choose the maximum or minimum on x, y and z, and i doubles as the gps
      // time.
      for (int i = 0; i < 8; ++i) {
        corners.push_back(make_point(writer.header.point_format, i & 1 ? box.max.x : box.min.x,
                                     i & 2 ? box.max.y : box.min.y, i & 4 ? box.max.z : box.min.z,
                                     i));
      }
      // One point per node sends the greedy walk below the root.
      if (!sampled) writer.max_node_size = 1;
      ListStream points(corners);
      auto written = copc::write_points(writer, points, sampled ? 8448 : corners.size());
      ASSERT_TRUE(written) << copc::to_string(written.error());
      // Releasing the writer finishes the file, so its entries can be read back.
      w->reset();
      int32_t placed = 0;
      for (const copc::Entry& e : read_written(f.bytes()).entries) placed += e.point_count;
      // All eight corners must land in some node; none is lost on a face.
      EXPECT_EQ(placed, 8);
    }
  }
}

// Formats 1 and 6 come out as 134, formats 3 and 7 as 135, and format 8 as 136. The record length
// adds the extra bytes: 36 + 2 = 38 for format 3 and 38 + 3 = 41 for format 8. The offset to point
// data is 375 + 214 + 54 + the LAZ data length; for format 6 that is 375 + 214 + 54 + 40 = 683.
TEST(CreateWriter, ConvertsPointFormats) {
  struct Case {
    uint8_t in;
    uint16_t extra;
    uint8_t format_byte;
    uint16_t record_length;
    uint16_t laz_data;
  };
  const Case cases[] = {
      {1, 0, 134, 30, 40}, {3, 2, 135, 38, 52}, {6, 0, 134, 30, 40},
      {7, 0, 135, 36, 46}, {8, 3, 136, 41, 52}, {8, 0, 136, 38, 46},
  };
  for (const Case& c : cases) {
    TempFile f("format");
    {
      // The writer is released at the end of this block, before the bytes are read.
      auto w = copc::create_writer(create_file(f), make_header(c.in, cube100(), c.extra));
      ASSERT_TRUE(w) << int(c.in);
    }
    const auto b = f.bytes();
    EXPECT_EQ(b[104], c.format_byte) << int(c.in);
    EXPECT_EQ(read_at<uint16_t>(b, 105), c.record_length) << int(c.in);
    // The LAZ VLR header sits at 589, and its 16-bit field 20 bytes in holds the length of the LAZ
    // data.
    EXPECT_EQ(read_at<uint16_t>(b, 589 + 20), c.laz_data) << int(c.in);
    EXPECT_EQ(read_at<uint32_t>(b, 96), 375u + 214 + 54 + c.laz_data);
  }
  // Formats 0, 2, 4, 5, 9 and 10 are refused with a Las error naming the number, and the file
  // stays empty.
  for (uint8_t refused : {0, 2, 4, 5, 9, 10}) {
    TempFile f("refused");
    auto w = copc::create_writer(create_file(f), make_header(refused, cube100()));
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().kind, CopcErrorKind::Las);
    EXPECT_EQ(copc::to_string(w.error()),
              "invalid point format: point format " + std::to_string(refused));
    EXPECT_TRUE(f.bytes().empty());
  }
}

TEST(CreateWriter, WritesHeaderRecordsAndPlaceholder) {
  TempFile f("layout");
  las::Header h = make_header(6, {{10, 20, 30}, {50, 40, 35}});
  h.global_encoding = 0x1 | 0x2 | 0x8;
  h.file_source_id = 77;
  std::vector<uint8_t> file;
  {
    auto w = copc::create_writer(create_file(f), h);
    ASSERT_TRUE(w);
    // Root cube: the center of the box, half the largest extent.
    EXPECT_EQ((*w)->tree.root_cube(), (Bounds{{10, 10, 12.5}, {50, 50, 52.5}}));
    EXPECT_EQ((*w)->tree.root().key, (copc::VoxelKey{0, 0, 0, 0}));
    EXPECT_EQ((*w)->copc_info.halfsize, 20);
    // The gps time limits start at opposite extremes, so the first point sets both.
    EXPECT_EQ((*w)->copc_info.gpstime_minimum, std::numeric_limits<double>::max());
    EXPECT_EQ((*w)->copc_info.gpstime_maximum, -std::numeric_limits<double>::max());
    // The 8-byte chunk table offset goes at the point data start, 683, and the first chunk follows
    // at 691.
    EXPECT_EQ((*w)->compressor.table_offset_position, 683u);
    EXPECT_EQ((*w)->compressor.chunk_start, 691u);
    file = f.bytes();
  }
  // At creation the file holds only the header, the VLRs and the 8-byte placeholder.
  ASSERT_EQ(file.size(), 683u + 8);
  // -1 marks the chunk table offset as not yet known.
  EXPECT_EQ(read_at<int64_t>(file, 683), -1);
  EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "LASF");
  EXPECT_EQ(read_at<uint16_t>(file, 4), 77);
  // Of the input bits 0x1, 0x2 and 0x8, the 0x2 bit is cleared, and 0x10 is set.
  EXPECT_EQ(read_at<uint16_t>(file, 6), 0x1 | 0x8 | 0x10);
  EXPECT_EQ(file[24], 1);
  EXPECT_EQ(file[25], 4);
  const std::string software(file.begin() + 58, file.begin() + 90);
  // The 32-byte field is padded with NULs.
  EXPECT_EQ(software, std::string("COPC-ward v0.5.0") + std::string(16, '\0'));
  EXPECT_EQ(read_at<uint16_t>(file, 94), 375);
  EXPECT_EQ(read_at<uint32_t>(file, 96), 683u);
  // Two VLRs: the COPC info record and the LAZ record, since the input header has none.
  EXPECT_EQ(read_at<uint32_t>(file, 100), 2u);
  EXPECT_EQ(read_at<uint64_t>(file, 247), 0u);
  // COPC info placeholder: 160 zero bytes at 429.
  EXPECT_EQ(std::string(file.begin() + 377, file.begin() + 381), "copc");
  // The COPC VLR header starts right after the 375-byte header, with its user id 2 bytes in at
  // 377; its data begins at 375 + 54 = 429.
  EXPECT_EQ(std::vector<uint8_t>(file.begin() + 429, file.begin() + 589),
            std::vector<uint8_t>(160, 0));
  // The LAZ VLR follows at 429 + 160 = 589, with its user id at 591 and its record id at 607.
  EXPECT_EQ(std::string(file.begin() + 591, file.begin() + 605), "laszip encoded");
  EXPECT_EQ(read_at<uint16_t>(file, 589 + 18), 22204);
}

// 65536 data bytes do not fit the 16-bit length of a VLR header, so creation fails with a Las
// error and writes nothing.
TEST(CreateWriter, RefusesAVlrTooLongForItsHeader) {
  TempFile f("long");
  las::Header h = make_header(6, cube100());
  h.vlrs.push_back(las::Vlr{"mine", 1, "", std::vector<uint8_t>(65536, 1)});
  auto w = copc::create_writer(create_file(f), h);
  ASSERT_FALSE(w);
  EXPECT_EQ(w.error().kind, CopcErrorKind::Las);
  EXPECT_TRUE(f.bytes().empty());
}

// The callback receives the input header before any record is dropped, and its WKT is appended
// after the COPC, LAZ and kept records.
TEST(CreateWriter, AddsTheWktOfTheCallbackAfterTheKeptRecords) {
  TempFile f("wkt");
  las::Header h = make_header(6, cube100());
  h.vlrs = {record("LASF_Projection", 34735), record("mine", 3, "abc")};
  {
    auto w = copc::create_writer(create_file(f), h, [](const las::Header& in) {
      EXPECT_EQ(in.vlrs.size(), 2u);  // the input header, GeoTIFF keys included
      return std::optional<std::string>("GEOGCS[\"x\"]");
    });
    ASSERT_TRUE(w);
    const auto& vlrs = (*w)->header.vlrs;
    ASSERT_EQ(vlrs.size(), 4u);
    EXPECT_EQ(vlrs[2].user_id, "mine");
    EXPECT_EQ(vlrs[3].record_id, 2112);
  }
  const auto b = f.bytes();
  EXPECT_EQ(read_at<uint32_t>(b, 100), 4u);
  // 375 header + 214 COPC VLR + 94 LAZ VLR (54 + 40) + 57 for mine (54 + abc) + 54 + 11 for the
  // WKT text + the 8-byte placeholder.
  EXPECT_EQ(b.size(), 375u + 214 + 94 + 57 + 54 + 11 + 8);
}

}  // namespace
