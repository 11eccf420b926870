// Header model: raw form round trips and the checks of the raw conversion.
#include <gtest/gtest.h>

#include <cmath>

#include "las/header.hpp"
#include "las/point.hpp"

namespace {

las::Header header_of(uint8_t format, uint8_t minor) {
  las::Header h;
  h.version = {1, minor};
  h.point_format = *las::Format::from_number(format);
  h.transforms.x = {0.01, 1000};
  h.transforms.y = {0.01, 2000};
  h.transforms.z = {0.001, 0};
  h.system_identifier = "kelvora test";
  h.generating_software = "unit";
  return h;
}

// For each minor version 0 to 4, builds a header with one VLR, VLR padding and header padding,
// converts it to raw form, serializes and parses that, and rebuilds a header; counts, bounds,
// transforms, strings and padding must survive. Version 1.4 uses format 6, and earlier versions
// use format 1.
TEST(Header, RawRoundTripForEveryVersion) {
  for (uint8_t minor = 0; minor <= 4; ++minor) {
    SCOPED_TRACE(int(minor));
    las::Header h = header_of(minor >= 4 ? 6 : 1, minor);
    h.vlrs.push_back({"LASF_Projection", 2112, "wkt", {'a', 'b', 0}});
    h.vlr_padding = {1, 2};
    h.padding = {9};
    las::Point p;
    p.x = 1000.5;
    p.y = 2000.25;
    p.z = 3;
    p.return_number = 2;
    // The two points have return numbers 2 and 1, so the checks below expect one point in each of
    // the first two by-return slots. They also expect the bounds to match the ones gathered here.
    h.add_point(p);
    p.x = 1010;
    p.return_number = 1;
    h.add_point(p);
    auto raw = h.into_raw();
    ASSERT_TRUE(raw) << raw.error().message;
    // The header block is the standard size for the version plus the single byte of header
    // padding.
    EXPECT_EQ(raw->header_size, las::RawHeader::standard_size(minor) + 1);
    // Point data follows the header, then the one VLR, which is a 54-byte record header plus a
    // 3-byte payload, then 2 bytes of VLR padding. That gives header_size + 59.
    EXPECT_EQ(raw->offset_to_point_data, raw->header_size + 54 + 3 + 2);
    const auto bytes = raw->to_bytes();
    // to_bytes covers only the header block, not the VLRs after it.
    ASSERT_EQ(bytes.size(), raw->header_size);
    auto parsed = las::RawHeader::parse(bytes.data(), bytes.size());
    ASSERT_TRUE(parsed) << parsed.error().message;
    // The parsed bytes hold no VLRs, so the test copies them into the builder before into_header.
    auto builder = las::Builder::from_raw(*parsed);
    ASSERT_TRUE(builder);
    builder->vlrs = h.vlrs;
    builder->vlr_padding = h.vlr_padding;
    auto back = builder->into_header();
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(back->number_of_points, 2u);
    EXPECT_EQ(back->number_of_points_by_return[0], 1u);
    EXPECT_EQ(back->number_of_points_by_return[1], 1u);
    EXPECT_EQ(back->bounds, h.bounds);
    EXPECT_EQ(back->transforms, h.transforms);
    EXPECT_EQ(back->system_identifier, "kelvora test");
    EXPECT_EQ(back->padding, h.padding);
    if (minor == 4) {
      EXPECT_EQ(parsed->number_of_point_records, 0u);  // extended format
    }
  }
}

TEST(Header, BoundsSnapOutwardToTheGrid) {
  las::Header h = header_of(0, 2);
  h.bounds = {{1000.004, 2000.006, -0.0004}, {1000.996, 2000.01, 0.0016}};
  auto raw = h.into_raw();
  ASSERT_TRUE(raw);
  EXPECT_DOUBLE_EQ(raw->min_x, 1000.0);
  EXPECT_DOUBLE_EQ(raw->max_x, 1001.0);
  EXPECT_DOUBLE_EQ(raw->min_y, 2000.0);
  EXPECT_DOUBLE_EQ(raw->max_y, 2000.01);
  EXPECT_DOUBLE_EQ(raw->min_z, -0.001);
  EXPECT_DOUBLE_EQ(raw->max_z, 0.002);
}

// Each case changes one field of a valid 1.2 format-1 header, and into_raw must then fail with a
// message containing the given text. A max x of 1e12, or a min z of minus infinity, cannot be
// turned back into a raw integer. 2^32 points do not fit a 1.2 header. Setting has_nir on format 1
// matches no format.
TEST(Header, RawConversionChecks) {
  struct Case {
    const char* name;
    void (*change)(las::Header&);
    const char* message_part;
  } cases[] = {
      {"bound off the grid", [](las::Header& h) { h.bounds.max.x = 1e12; }, "cannot be inversely"},
      {"infinite bound", [](las::Header& h) { h.bounds.min.z = -INFINITY; }, "cannot be inversely"},
      {"long vlr",
       [](las::Header& h) {
         // One byte more than the largest payload that the check after the loop accepts.
         h.vlrs.push_back({"u", 1, "", std::vector<uint8_t>(65536)});
       },
       "the vlr is too long: 65536"},
      {"count for 1.2", [](las::Header& h) { h.number_of_points = 1ull << 32; }, "too large"},
      {"bad format", [](las::Header& h) { h.point_format.has_nir = true; }, "invalid point format"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    las::Header h = header_of(1, 2);
    // Every case starts from the same valid header, so each failure comes from its own change
    // alone.
    c.change(h);
    auto raw = h.into_raw();
    ASSERT_FALSE(raw);
    EXPECT_NE(raw.error().message.find(c.message_part), std::string::npos) << raw.error().message;
  }
  // 65,535 bytes still fit; 1.4 holds counts beyond 32 bits with legacy fields 0.
  las::Header h = header_of(1, 4);
  h.vlrs.push_back({"u", 1, "", std::vector<uint8_t>(65535)});
  h.number_of_points = 1ull << 32;
  auto raw = h.into_raw();
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->number_of_point_records, 0u);
  EXPECT_EQ(raw->large_number_of_point_records, 1ull << 32);
}

// from_raw accepts format 6 in a 1.2 header, and only into_header refuses the pairing of format
// and version.
TEST(Header, BuilderChecksFormatAgainstVersion) {
  las::RawHeader raw;
  raw.version_minor = 2;
  raw.point_data_record_format = 6;
  raw.point_data_record_length = 30;
  auto b = las::Builder::from_raw(raw);
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->into_header());
  raw.point_data_record_format = 12;
  // A format number that names no format is already refused by from_raw, and the number appears in
  // the message.
  EXPECT_EQ(las::Builder::from_raw(raw).error().message, "invalid point format: point format 12");
  raw.point_data_record_format = 0x83;  // compressed format 3
  // A record length of 40 against the 34 bytes of format 3 leaves 6 extra bytes.
  raw.point_data_record_length = 40;
  b = las::Builder::from_raw(raw);
  ASSERT_TRUE(b);
  EXPECT_TRUE(b->point_format.is_compressed);
  EXPECT_EQ(b->point_format.extra_bytes, 6);
}

// A VLR serializes as a 54-byte record header plus its payload (57 = 54 + 3). The checks cover the
// user id from byte 2, zero-padded to 16 bytes, the little-endian record id at 18–19, the payload
// length at 20 and the description at 22. An EVLR header is 60 bytes (63 = 60 + 3), with the
// description at 28 and the payload at 60.
TEST(Header, RecordBytes) {
  las::Vlr v{"LASF_Projection", 2112, "OGC WKT", {1, 2, 3}};
  auto b = las::vlr_to_bytes(v);
  ASSERT_TRUE(b);
  ASSERT_EQ(b->size(), 57u);
  EXPECT_EQ((*b)[2], 'L');
  EXPECT_EQ((*b)[17], 0);  // user id padded to 16 bytes
  EXPECT_EQ((*b)[18] | ((*b)[19] << 8), 2112);
  EXPECT_EQ((*b)[20], 3);
  EXPECT_EQ((*b)[22], 'O');
  const auto e = las::evlr_to_bytes(v);
  ASSERT_EQ(e.size(), 63u);
  EXPECT_EQ(e[20], 3);
  EXPECT_EQ(e[28], 'O');
  EXPECT_EQ(e[60], 1);
}

}  // namespace
