/*
 * Tests open_reader on COPC files built in memory with TestCopcFile. It checks what the reader
 * takes from the info, LAZ and hierarchy records, and how it resolves offsets when the file starts
 * partway into a source. Two parameterised tables cover odd inputs: those that still open, and
 * those that fail with a given error kind and text. Each case builds its bytes with one lambda,
 * and passing cases inspect the opened reader with a second lambda. A final test calls the page
 * parsers directly.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "copc/reader.hpp"
#include "copc_test_file.hpp"

namespace copc::test {
namespace {

// Entry fields run key, offset, byte size, point count. A point count of -1 marks a pointer to
// another hierarchy page, as several cases below use.
const Entry kRoot{{0, 0, 0, 0}, 1000, 100, 5};
const Entry kChild{{1, 1, 0, 0}, 2000, 100, 7};

// Builds one file whose hierarchy EVLR holds a root page with both entries.
std::vector<uint8_t> simple_file() {
  TestCopcFile f = copc_file();
  finish_copc(f, test_info(), {kRoot, kChild});
  return f.bytes();
}

TEST(OpenReader, ReadsRecordsAndHierarchy) {
  auto r = open_bytes(simple_file());
  ASSERT_TRUE(r) << text(r.error());
  EXPECT_EQ(r->entry_count(), 2u);
  ASSERT_NE(r->find_entry(kChild.key), nullptr);
  EXPECT_EQ(*r->find_entry(kChild.key), kChild);
  EXPECT_EQ(r->copc_info().halfsize, 10);
  // Two 32-byte entries give the 64 bytes that finish_copc stores.
  EXPECT_EQ(r->copc_info().root_hier_size, 64u);
  EXPECT_EQ(r->laz_vlr().items, las::LazVlr::for_copc(format6())->items);
  // The hierarchy page is the only EVLR.
  EXPECT_EQ(r->header().evlrs.size(), 1u);
  // start is the source position at open time, here 0.
  EXPECT_EQ(r->start(), 0u);
}

// A file embedded behind other bytes: every offset is taken from the opening position.
TEST(OpenReader, OffsetsAreRelativeToTheOpeningPosition) {
  TestCopcFile f = copc_file();
  // The child page sits in the body and is reached through a page pointer in the root page. kRoot
  // and kChild are counted, but the pointer is not.
  const uint64_t page_at = f.append(page_bytes({kChild}));
  finish_copc(f, test_info(), {kRoot, Entry{{1, 0, 0, 0}, page_at, 32, -1}});
  // 777 filler bytes come first and the reader opens at position 777. Stored offsets such as
  // page_at only resolve if the reader adds start to them.
  std::vector<uint8_t> bytes(777, 0xAB);
  auto file = f.bytes();
  bytes.insert(bytes.end(), file.begin(), file.end());
  auto r = open_bytes(bytes, 777);
  ASSERT_TRUE(r) << text(r.error());
  EXPECT_EQ(r->start(), 777u);
  EXPECT_EQ(r->entry_count(), 2u);
  EXPECT_NE(r->find_entry(kChild.key), nullptr);
}

// build makes the file bytes, and check inspects the reader that opened them.
struct OpenCase {
  const char* name;
  std::function<std::vector<uint8_t>()> build;
  std::function<void(const CopcReader&)> check;
};

// Lets gtest print a case by its name.
void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << c.name;
}

class OpenSucceeds : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenSucceeds, Case) {
  auto r = open_bytes(GetParam().build());
  ASSERT_TRUE(r) << text(r.error());
  GetParam().check(*r);
}

CopcInfo info_with_spacing(double spacing) {
  CopcInfo i = test_info();
  i.spacing = spacing;
  return i;
}

// The root page is the record's data with the info's root_hier_size.
std::vector<uint8_t> root_size_file(uint64_t root_hier_size, size_t record_bytes) {
  TestCopcFile f = copc_file();
  std::vector<Entry> entries;
  // Four level-1 entries are built, with keys (1,0,0,0), (1,1,0,0), (1,0,1,0) and (1,1,1,0) taken
  // from the bits of i. They fill 128 bytes, which record_bytes then cuts or pads.
  for (int i = 0; i < 4; ++i) entries.push_back(Entry{{1, i & 1, i >> 1, 0}, 1000u + i, 10, 1});
  las::Vlr hier = page_record(entries);
  hier.data.resize(record_bytes);
  CopcInfo info = test_info();
  info.root_hier_size = root_hier_size;
  // Only the size is set. root_hier_offset keeps the test_info value, and the page is the only
  // EVLR.
  f.vlrs.at(0) = info_vlr(info);
  f.evlrs = {hier};
  return f.bytes();
}

INSTANTIATE_TEST_SUITE_P(
    Records, OpenSucceeds,
    testing::Values(
        OpenCase{"HierarchyAsVlr",
                 [] {
                   TestCopcFile f = copc_file();
                   CopcInfo info = test_info();
                   // 32 bytes is one entry. Here the page is a VLR rather than an EVLR.
                   info.root_hier_size = 32;
                   f.vlrs.at(0) = info_vlr(info);
                   f.vlrs.push_back(page_record({kRoot}));
                   return f.bytes();
                 },
                 [](const CopcReader& r) { EXPECT_EQ(r.entry_count(), 1u); }},
        OpenCase{"LaterInfoRecordWins",
                 [] {
                   TestCopcFile f = copc_file();
                   finish_copc(f, info_with_spacing(1), {kRoot});
                   CopcInfo later = info_with_spacing(7);
                   later.root_hier_size = 32;
                   // A second info record, stored as an EVLR after the page, overrides the first
                   // one's spacing.
                   f.evlrs.push_back(info_vlr(later));
                   return f.bytes();
                 },
                 [](const CopcReader& r) { EXPECT_EQ(r.copc_info().spacing, 7); }},
        OpenCase{"UserIdsInCapitals",
                 [] {
                   TestCopcFile f = copc_file();
                   finish_copc(f, test_info(), {kRoot});
                   // The user ids are rewritten in capitals or mixed case, and the records are
                   // still recognised.
                   f.vlrs[0].user_id = "COPC";
                   f.vlrs[1].user_id = "LASzip Encoded";
                   f.evlrs[0].user_id = "Copc";
                   return f.bytes();
                 },
                 [](const CopcReader& r) { EXPECT_EQ(r.entry_count(), 1u); }},
        OpenCase{"RootHierSizeZero", [] { return root_size_file(0, 128); },
                 [](const CopcReader& r) { EXPECT_EQ(r.entry_count(), 0u); }},
        OpenCase{"RootHierSizeBelowOneEntry", [] { return root_size_file(31, 128); },
                 [](const CopcReader& r) { EXPECT_EQ(r.entry_count(), 0u); }},
        OpenCase{"RootHierSizeWithPartialEntry", [] { return root_size_file(100, 100); },
                 [](const CopcReader& r) {
                   // 100 bytes hold three whole 32-byte entries plus 4 spare bytes, so the fourth
                   // key, (1,1,1,0), is dropped.
                   EXPECT_EQ(r.entry_count(), 3u);
                   EXPECT_EQ(r.find_entry(VoxelKey{1, 1, 1, 0}), nullptr);
                 }},
        OpenCase{"MisleadingRootHierOffset",
                 [] {
                   TestCopcFile f = copc_file();
                   finish_copc(f, test_info(), {kRoot, kChild});
                   // Parses the written info back and points root_hier_offset at 12345. The reader
                   // still finds both entries and reports the stored offset unchanged.
                   CopcInfo info = *parse_copc_info(f.vlrs[0].data);
                   info.root_hier_offset = 12345;
                   f.vlrs[0] = info_vlr(info);
                   return f.bytes();
                 },
                 [](const CopcReader& r) {
                   EXPECT_EQ(r.entry_count(), 2u);
                   EXPECT_EQ(r.copc_info().root_hier_offset, 12345u);
                 }},
        OpenCase{
            "ZeroAndPagePointerCounts",
            [] {
              TestCopcFile f = copc_file();
              // An entry with point count 0 is kept as a node. The -1 page pointer is not kept,
              // but kChild from its page is.
              const Entry empty{{1, 0, 1, 0}, 0, 0, 0};
              const uint64_t page_at = f.append(page_bytes({kChild}));
              finish_copc(f, test_info(), {kRoot, empty, Entry{{1, 0, 0, 1}, page_at, 32, -1}});
              return f.bytes();
            },
            [](const CopcReader& r) {
              EXPECT_EQ(r.entry_count(), 3u);
              ASSERT_NE(r.find_entry(VoxelKey{1, 0, 1, 0}), nullptr);
              EXPECT_EQ(r.find_entry(VoxelKey{1, 0, 1, 0})->point_count, 0);
              EXPECT_EQ(r.find_entry(VoxelKey{1, 0, 0, 1}), nullptr);  // pointer not kept
              EXPECT_NE(r.find_entry(kChild.key), nullptr);
            }},
        OpenCase{"ZeroSizePage",
                 [] {
                   TestCopcFile f = copc_file();
                   // A page pointer with byte size 0 adds nothing, so only the root remains.
                   finish_copc(f, test_info(), {kRoot, Entry{{1, 0, 0, 1}, 5, 0, -1}});
                   return f.bytes();
                 },
                 [](const CopcReader& r) { EXPECT_EQ(r.entry_count(), 1u); }},
        OpenCase{"NegativeCountOtherThanMinusOneIsStored",
                 [] {
                   TestCopcFile f = copc_file();
                   // Only -1 marks a page pointer, so -2 is stored as an ordinary entry.
                   finish_copc(f, test_info(), {Entry{{0, 0, 0, 0}, 5, 10, -2}});
                   return f.bytes();
                 },
                 [](const CopcReader& r) { EXPECT_EQ(r.entry_count(), 1u); }},
        OpenCase{"EarlierDuplicateInPageWins",
                 [] {
                   TestCopcFile f = copc_file();
                   // The page holds two root entries, and the first one's offset, 1, is the one
                   // kept.
                   finish_copc(f, test_info(),
                               {Entry{{0, 0, 0, 0}, 1, 10, 3}, Entry{{0, 0, 0, 0}, 2, 10, 4}});
                   return f.bytes();
                 },
                 [](const CopcReader& r) { EXPECT_EQ(r.find_entry(kRoot.key)->offset, 1u); }},
        OpenCase{"InfoOfExactly72Bytes",
                 [] {
                   TestCopcFile f = copc_file();
                   finish_copc(f, test_info(), {kRoot});
                   // An info record cut to 72 bytes still opens. The 71-byte failure case below
                   // shows one byte fewer is too short.
                   f.vlrs[0].data.resize(72);
                   return f.bytes();
                 },
                 [](const CopcReader& r) { EXPECT_EQ(r.copc_info().root_hier_size, 32u); }}),
    [](const auto& info) { return std::string(info.param.name); });

struct FailCase {
  const char* name;
  std::function<std::vector<uint8_t>()> build;
  CopcErrorKind kind;
  const char* text;  // empty: any text
};

void PrintTo(const FailCase& c, std::ostream* os) {
  *os << c.name;
}

class OpenFails : public testing::TestWithParam<FailCase> {};

TEST_P(OpenFails, Case) {
  auto r = open_bytes(GetParam().build());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, GetParam().kind) << text(r.error());
  // An empty text skips the text check, so only the kind is compared.
  if (*GetParam().text) {
    EXPECT_EQ(text(r.error()), GetParam().text);
  }
}

// The text that an unexpected end of data produces.
constexpr const char* kEof = "failed to fill whole buffer";

INSTANTIATE_TEST_SUITE_P(
    Records, OpenFails,
    testing::Values(
        FailCase{"UndecodableLazWithoutHierarchy",
                 [] {
                   TestCopcFile f = copc_file();
                   // A three-byte LAZ record fails to decode. That Laz error is reported before
                   // the missing hierarchy.
                   f.vlrs[1].data = {1, 2, 3};
                   return f.bytes();
                 },
                 CopcErrorKind::Laz, ""},
        FailCase{"NoLazNoHierarchy",
                 [] {
                   TestCopcFile f = copc_file();
                   // With both the LAZ record and the hierarchy gone, the missing hierarchy is the
                   // error reported.
                   f.vlrs.pop_back();
                   return f.bytes();
                 },
                 CopcErrorKind::HierarchyVlrMissing,
                 "The source to be read does not contain a EPT hierarchy vlr"},
        FailCase{"NoLazRecordIsReportedLast",
                 [] {
                   TestCopcFile f = copc_file();
                   // Here only the LAZ record is gone, so its error is reported once the hierarchy
                   // is found.
                   f.vlrs.pop_back();
                   finish_copc(f, test_info(), {kRoot});
                   return f.bytes();
                 },
                 CopcErrorKind::LaszipVlrMissing, "laszip vlr not found"},
        FailCase{"NoInfoRecord",
                 [] {
                   TestCopcFile f = copc_file();
                   finish_copc(f, test_info(), {kRoot});
                   // Changing the record id stops the info record from being recognised.
                   f.vlrs[0].record_id = 2;
                   return f.bytes();
                 },
                 CopcErrorKind::CopcInfoVlrMissing,
                 "The source to be read does not contain a COPC info vlr"},
        FailCase{"InfoOf71Bytes",
                 [] {
                   TestCopcFile f = copc_file();
                   finish_copc(f, test_info(), {kRoot});
                   // 71 bytes leave the info record one byte short, which fails as an unexpected
                   // end of data.
                   f.vlrs[0].data.resize(71);
                   return f.bytes();
                 },
                 CopcErrorKind::Io, kEof},
        FailCase{"EvlrAreaPastTheEnd",
                 [] {
                   TestCopcFile f = copc_file();
                   finish_copc(f, test_info(), {kRoot});
                   // The EVLR area is announced 1 MiB past the end of the file. The page is then
                   // reported missing rather than failing on a read.
                   f.evlr_past_end = true;
                   return f.bytes();
                 },
                 CopcErrorKind::HierarchyVlrMissing, ""},
        FailCase{"InflatedRootHierSize", [] { return root_size_file(uint64_t{1} << 60, 128); },
                 CopcErrorKind::Io, kEof},
        FailCase{"ChildPagePastTheEnd",
                 [] {
                   TestCopcFile f = copc_file();
                   // A page pointer to offset 1 << 30 lies beyond the file and ends in an
                   // unexpected end of data.
                   finish_copc(f, test_info(), {kRoot, Entry{{1, 0, 0, 0}, 1u << 30, 64, -1}});
                   return f.bytes();
                 },
                 CopcErrorKind::Io, kEof},
        FailCase{
            "InflatedChildPageSize",
            [] {
              TestCopcFile f = copc_file();
              const uint64_t page_at = f.append(page_bytes({kChild}));
              // A byte size of 2147483640 for a 32-byte page must fail as an unexpected end of
              // data.
              finish_copc(f, test_info(), {kRoot, Entry{{1, 0, 0, 0}, page_at, 2147483640, -1}});
              return f.bytes();
            },
            CopcErrorKind::Io, kEof},
        FailCase{"NegativePageSize",
                 [] {
                   TestCopcFile f = copc_file();
                   // A page pointer with byte size -32 fails with an Io error.
                   finish_copc(f, test_info(), {kRoot, Entry{{1, 0, 0, 0}, 400, -32, -1}});
                   return f.bytes();
                 },
                 CopcErrorKind::Io, ""},
        FailCase{"PagePointingToItself",
                 [] {
                   TestCopcFile f = copc_file();
                   // at is computed before append, so it equals the offset where the page lands,
                   // and the page's second entry points back to that same page.
                   const uint64_t at = f.body_start() + f.body.size();
                   f.append(page_bytes({kChild, Entry{{1, 0, 0, 0}, at, 64, -1}}));
                   finish_copc(f, test_info(), {kRoot, Entry{{1, 0, 0, 0}, at, 64, -1}});
                   return f.bytes();
                 },
                 CopcErrorKind::Io, ""},
        FailCase{"PagesPointingToEachOther",
                 [] {
                   TestCopcFile f = copc_file();
                   const uint64_t a = f.body_start() + f.body.size();
                   // Each page holds one 32-byte entry, so the second page starts at a + 32. Page
                   // a points to b, and b points back to a.
                   const uint64_t b = a + 32;
                   f.append(page_bytes({Entry{{1, 0, 0, 0}, b, 32, -1}}));
                   f.append(page_bytes({Entry{{1, 0, 0, 0}, a, 32, -1}}));
                   // The root page holds only the pointer to a. The cycle must end the open with
                   // an Io error.
                   finish_copc(f, test_info(), {Entry{{1, 0, 0, 0}, a, 32, -1}});
                   return f.bytes();
                 },
                 CopcErrorKind::Io, ""},
        FailCase{"NotALasFile", [] { return std::vector<uint8_t>(400, 0); }, CopcErrorKind::Las,
                 ""},
        FailCase{"TruncatedHeader",
                 [] {
                   // Only the four-byte signature is present, which gives a Las error carrying the
                   // end-of-data text.
                   return std::vector<uint8_t>{'L', 'A', 'S', 'F'};
                 },
                 CopcErrorKind::Las, kEof}),
    [](const auto& info) { return std::string(info.param.name); });

// parse_hierarchy_page takes a buffer and a size. read_hierarchy_page reads that many bytes from
// the source's current position.
TEST(HierarchyPage, ReadsWholeEntriesOnly) {
  const std::vector<Entry> entries{kRoot, kChild};
  auto bytes = page_bytes(entries);
  // Two entries take 64 bytes, and 6 extra bytes make 70. That holds two whole entries plus an
  // ignored remainder.
  bytes.resize(70);
  auto parsed = parse_hierarchy_page(bytes, 70);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(*parsed, entries);
  // A size of 31 holds no whole entry and gives an empty page.
  EXPECT_TRUE(parse_hierarchy_page(bytes, 31)->empty());
  // Asking for 96 bytes when only 70 exist fails as an end of data.
  auto short_page = parse_hierarchy_page(bytes, 96);
  ASSERT_FALSE(short_page);
  EXPECT_EQ(text(short_page.error()), kEof);

  las::MemorySource source(bytes);
  auto read = read_hierarchy_page(source, 64);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, entries);
  // Rewinds after the previous read, so the oversized read starts at the page.
  ASSERT_TRUE(source.seek(0));
  // The largest uint64_t size fails with the end-of-data text.
  auto too_long = read_hierarchy_page(source, std::numeric_limits<uint64_t>::max());
  ASSERT_FALSE(too_long);
  EXPECT_EQ(text(too_long.error()), kEof);
}

}  // namespace
}  // namespace copc::test
