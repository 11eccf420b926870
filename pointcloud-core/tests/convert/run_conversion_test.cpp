/*
 * Runs whole conversions through run_conversion and checks what the reporter log and the written
 * files show. The convert helper wraps each run. It makes a fresh RunLog, gives the job a
 * RecordingReporter over that log, and returns the job's result together with the log so a test
 * can read the events afterwards. Inputs come from convert_test::write_las in the gtest temp
 * directory. Outputs are read back with the LAS and COPC readers, and input and output points are
 * compared only after both sides are sorted by gps_time.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "conversion_fixture.hpp"
#include "copc/reader.hpp"
#include "las/reader.hpp"
#include "pointcloud/convert/conversion.hpp"
#include "pointcloud/convert/input_file.hpp"
#include "pointcloud/crs/projection.hpp"

namespace {

using convert_test::RecordingReporter;
using pointcloud::ConversionJob;

// The result of one run is the output path or an error text, plus the log the reporter filled. The
// log is shared, so it outlives the reporter that the job owns.
struct Run {
  kelvora::Expected<std::string, std::string> result;
  std::shared_ptr<convert_test::RunLog> log;
};

Run convert(const std::string& input, const std::string& output, pointcloud::CrsOptions crs = {},
            uint64_t cancel_at = 0) {
  // cancel_at is set on the log before the job starts. With the default of 0 the runs below
  // finish. A nonzero value makes the reporter answer cancelled at that numbered question, as the
  // cancel test counts them.
  auto log = std::make_shared<convert_test::RunLog>();
  log->cancel_at = cancel_at;
  auto result = pointcloud::run_conversion(
      ConversionJob{std::make_unique<RecordingReporter>(log), input, output, std::move(crs)});
  return {std::move(result), log};
}

std::string out_path(const std::string& name) {
  return ::testing::TempDir() + name;
}

// Gives the size in bytes, or 0 when stat fails, so a missing file reads the same as an empty one.
uint64_t file_size(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

// A 999-point run logs exactly seven events and no per-point progress counts. The three phase
// starts come at 0, 2 and 15 percent, then done at 100, then three verify messages at 96, 97 and
// 98.
TEST(RunConversion, EventsOfASmallRunInOrder) {
  const std::string in =
      convert_test::write_las("conv_999.las", 999, {convert_test::wkt_vlr(32633)});
  auto [result, r] = convert(in, out_path("conv_999.copc.laz"));
  ASSERT_TRUE(result) << result.error();
  EXPECT_EQ(*result, out_path("conv_999.copc.laz"));
  std::vector<std::pair<uint32_t, std::string>> seen;
  for (const auto& e : r->events)
    seen.push_back({e.percent, e.status + ":" + e.message.value_or("")});
  ASSERT_EQ(seen.size(), 7u);
  EXPECT_EQ(seen[0], (std::pair<uint32_t, std::string>{0, "reading:Reading input file..."}));
  EXPECT_EQ(seen[1], (std::pair<uint32_t, std::string>{2, "converting:Scanning bounds..."}));
  EXPECT_EQ(seen[2], (std::pair<uint32_t, std::string>{15, "converting:Writing COPC..."}));
  EXPECT_EQ(seen[3], (std::pair<uint32_t, std::string>{100, "done:Conversion complete"}));
  // The done event carries the number of points written. The scan-start event at index 1 carries
  // the total taken from the header, checked at the end.
  EXPECT_EQ(r->events[3].points_processed, 999u);
  EXPECT_EQ(seen[4].first, 96u);
  EXPECT_EQ(
      seen[4].second.rfind("converting:verify: ver=1.4, header_size=375, offset_to_point_data=", 0),
      0u);
  EXPECT_EQ(seen[5].first, 97u);
  EXPECT_NE(seen[5].second.find("entries="), std::string::npos);
  EXPECT_EQ(seen[6].first, 98u);
  EXPECT_EQ(seen[6].second.rfind("converting:verify: read 100 points OK. first_point=(", 0), 0u);
  EXPECT_EQ(r->events[1].total_points, 999u);
}

// At 150,000 points, scan progress comes every 1,500 points and ends at 12 percent. Write progress
// comes every 1,000 points and is mapped into 15..95.
TEST(RunConversion, ProgressStepsOfALargerRun) {
  const std::string in =
      convert_test::write_las("conv_150k.las", 150000, {convert_test::wkt_vlr(32633)});
  auto [result, r] = convert(in, out_path("conv_150k.copc.laz"));
  ASSERT_TRUE(result) << result.error();
  std::vector<pointcloud::ConversionProgress> scan, write;
  for (const auto& e : r->events) {
    // Phase-start events report 0 points processed, so this filter keeps only the progress counts.
    if (e.message == "Scanning bounds..." && e.points_processed > 0) scan.push_back(e);
    if (e.message == "Writing COPC..." && e.points_processed > 0) write.push_back(e);
  }
  ASSERT_EQ(scan.size(), 100u);  // every 1,500 points
  EXPECT_EQ(scan.front().points_processed, 1500u);
  EXPECT_EQ(scan.back().points_processed, 150000u);
  EXPECT_EQ(scan.back().percent, 12u);
  ASSERT_EQ(write.size(), 150u);  // every 1,000 points
  // write[74] is the 75th write event, at 75,000 points. In unsigned arithmetic 15 + 80 * 75000 /
  // 150000 gives 55.
  EXPECT_EQ(write[74].percent, 15u + 80u * 75000u / 150000u);
  EXPECT_EQ(write.back().percent, 95u);
  EXPECT_EQ(write.back().total_points, 150000u);
}

// The same string, a ./ alias and a symlink all name the input as the output. Each is refused
// before any event is logged, with an error other than the cancel message, and the input's size
// stays unchanged.
TEST(RunConversion, InputGuardAndEarlyFailures) {
  const std::string in = convert_test::write_las("conv_guard.las", 10, {});
  const std::string alias = ::testing::TempDir() + "./conv_guard.las";
  const std::string link = out_path("conv_guard_link.las");
  ::unlink(link.c_str());
  // Any link left by an earlier run was unlinked just above, so symlink can succeed here.
  ASSERT_EQ(::symlink(in.c_str(), link.c_str()), 0);
  const uint64_t size = file_size(in);
  for (const auto& same : {in, alias, link}) {
    auto [result, r] = convert(in, same);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().find("cancelled"), std::string::npos);
    EXPECT_TRUE(r->events.empty());
    EXPECT_EQ(file_size(in), size);
  }

  // A run that fails leaves an earlier output as it was.
  const std::string out = out_path("conv_kept.copc.laz");
  // Writes eleven bytes of earlier output, whose size is checked after the failed run below.
  std::ofstream(out) << "old content";
  auto [missing, r] = convert(out_path("no_such_input.las"), out);
  ASSERT_FALSE(missing);
  EXPECT_EQ(
      missing.error().rfind("Failed to open input: No such file or directory (os error 2)", 0), 0u);
  EXPECT_EQ(file_size(out), 11u);
  // Only the reading event is logged before opening the input fails.
  ASSERT_EQ(r->events.size(), 1u);

  // A zero-point input fails with its own message. The kept output is reused as the target because
  // the run fails anyway.
  auto empty = convert(convert_test::write_las("conv_empty.las", 0, {}), out).result;
  EXPECT_EQ(empty.error(), "File contains no points");

  // The guard input was written with no CRS records, so asking for a target EPSG without a source
  // code fails before the scan.
  pointcloud::CrsOptions target;
  target.target_epsg = 32633;
  auto no_source = convert(in, out, target).result;
  EXPECT_EQ(no_source.error(),
            "Target EPSG set but source CRS could not be detected. Please specify the source EPSG "
            "code.");
}

TEST(RunConversion, AlreadyCopcAndFlatInput) {
  const std::string in =
      convert_test::write_las("conv_src.las", 500, {convert_test::wkt_vlr(32633)});
  const std::string copc_out = out_path("conv_src.copc.laz");
  ASSERT_TRUE(convert(in, copc_out).result);
  auto again = convert(copc_out, out_path("conv_again.copc.laz")).result;
  EXPECT_EQ(again.error(), "File is already in COPC format");

  // Every point gets z = 7, so the header's z extent is zero and the COPC writer refuses those
  // bounds.
  const std::string flat = convert_test::write_las("conv_flat.las", 50, {}, 500000, 5500000,
                                                   [](uint64_t, las::Point& p) { p.z = 7; });
  auto flat_result = convert(flat, out_path("conv_flat.copc.laz")).result;
  ASSERT_FALSE(flat_result);
  EXPECT_EQ(
      flat_result.error().rfind(
          "Failed to create COPC writer: the bounds in the passed in header is not normal", 0),
      0u)
      << flat_result.error();
}

TEST(RunConversion, CancelBeforeTheFirstPointAndDuringTheWrite) {
  const std::string in = convert_test::write_las("conv_cancel.las", 3000, {});
  // With cancel_at 1 the first question cancels, after only the reading and scanning start events.
  // With 3000 + 1500, all 3,000 scan questions pass and the run cancels halfway through the write
  // source's questions.
  auto [first, r] = convert(in, out_path("conv_cancel.copc.laz"), {}, 1);
  EXPECT_EQ(first.error(), "Conversion cancelled");
  ASSERT_EQ(r->events.size(), 2u);
  EXPECT_EQ(r->events[1].message, "Scanning bounds...");

  // The scan asks once per point; the write step's source asks again per point.
  auto during = convert(in, out_path("conv_cancel2.copc.laz"), {}, 3000 + 1500);
  // Both the write phase start and its progress events carry this message, so either one may be
  // the last logged.
  EXPECT_EQ(during.result.error(), "Conversion cancelled");
  EXPECT_EQ(during.log->events.back().message, "Writing COPC...");
}

// Reprojects the UTM 33N input to EPSG 4326. The COPC header must scale x by 1e-7, so x is in
// degrees, and z by 0.001. Each point taken back to UTM must sit within 0.011 of the millimetre
// grid and within 0.02 of 500000..500100.
TEST(RunConversion, ReprojectionToGeographicKeepsMillimetres) {
  const std::string in =
      convert_test::write_las("conv_utm.las", 2000, {convert_test::wkt_vlr(32633)});
  pointcloud::CrsOptions to_wgs84;
  to_wgs84.target_epsg = 4326;
  const std::string geo = out_path("conv_wgs84.copc.laz");
  auto result = convert(in, geo, to_wgs84).result;
  ASSERT_TRUE(result) << result.error();

  auto source = las::BufferedFileSource::open(geo);
  auto reader = copc::open_reader(std::move(*source));
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->header().transforms.x.scale, 0.0000001);
  EXPECT_EQ(reader->header().transforms.z.scale, 0.001);

  auto utm = pointcloud::crs::projection_for_epsg(32633, std::nullopt);
  auto wgs = pointcloud::crs::projection_for_epsg(4326, std::nullopt);
  // This transformer runs from WGS 84 back to UTM 33N so each output point can be checked against
  // the input's grid.
  auto back = pointcloud::crs::Transformer::create(*wgs, *utm);
  ASSERT_TRUE(back);
  auto it = copc::query_points(*reader, copc::LodSelection::all(), copc::BoundsSelection::all());
  las::Point p;
  uint64_t n = 0;
  while (*copc::next_point(*it, p)) {
    ++n;
    EXPECT_GT(p.x, 14.9);  // degrees, not metres or radians
    EXPECT_LT(p.x, 15.1);
    auto utm_point = back->transform_file_point({p.x, p.y, p.z});
    ASSERT_TRUE(utm_point);
    // Back in UTM every point lies on the input's millimetre grid again (to the
    // precision of 1e-7 degrees, about a centimetre).
    EXPECT_NEAR(utm_point->x, std::round(utm_point->x * 1000) / 1000, 0.011);
    EXPECT_GE(utm_point->x, 500000 - 0.02);
    EXPECT_LE(utm_point->x, 500100 + 0.02);
  }
  // All 2000 points must be read back, with none dropped by the reprojection.
  EXPECT_EQ(n, 2000u);
}

// Points of a COPC file or of a LAS file, ordered by their gps times.
std::vector<las::Point> points_by_time(std::unique_ptr<las::Source> source, bool copc_file) {
  std::vector<las::Point> out;
  las::Point p;
  // A COPC file is read through a query over every level and the whole bounds. A LAS file is read
  // in its stored order.
  if (copc_file) {
    auto reader = copc::open_reader(std::move(source));
    EXPECT_TRUE(reader);
    auto it = copc::query_points(*reader, copc::LodSelection::all(), copc::BoundsSelection::all());
    while (*copc::next_point(*it, p)) out.push_back(p);
  } else {
    auto reader = las::Reader::open(std::move(source));
    EXPECT_TRUE(reader);
    while (*(*reader)->read_point(p)) out.push_back(p);
  }
  // Sorting by gps_time lines up input and output whatever order the writer stored the points in.
  std::sort(out.begin(), out.end(),
            [](const las::Point& a, const las::Point& b) { return a.gps_time < b.gps_time; });
  return out;
}

// A tile whose x extent makes centre + half extent round below its east edge,
// with points all along that edge: greedily placed, by sampling, and with a
// header whose box falls 5e-7 short of the edge (close enough to be kept).
TEST(RunConversion, PointsOnTheEdgesOfTheCloudAreKept) {
  // kEast is the largest x. Points with i % 997 == 0 sit on it. The rest spread up to kX0 +
  // 19.929; for example, i = 1 gives 7919 / 1000, so x = 500007.919.
  constexpr double kX0 = 500000, kY0 = 5500000, kEast = 500019.93;
  struct Case {
    uint64_t n;
    double header_short_by;
  };
  // There are three runs: 5,000 and 20,000 points with a true header, and 5,000 with the header's
  // max x lowered by 5e-7.
  for (const Case c : {Case{5000, 0}, Case{20000, 0}, Case{5000, 5e-7}}) {
    const std::string name = "conv_edge_" + std::to_string(c.n) +
                             (c.header_short_by > 0 ? "_short_header" : "") + ".las";
    SCOPED_TRACE(name);
    const std::string in =
        convert_test::write_las(name, c.n, {}, kX0, kY0, [](uint64_t i, las::Point& p) {
          p.x = i % 997 == 0 ? kEast : kX0 + static_cast<double>((i * 7919) % 19930) / 1000.0;
          p.y = kY0 + static_cast<double>((i * 104729) % 5001) / 1000.0;
          p.z = 100 + static_cast<double>(i % 500) / 100.0;
        });
    // The header is patched in place after writing, so only its stored max x changes and the
    // points keep kEast.
    if (c.header_short_by > 0) {
      std::fstream f(in, std::ios::in | std::ios::out | std::ios::binary);
      const double max_x = kEast - c.header_short_by;
      f.seekp(179);  // max x
      f.write(reinterpret_cast<const char*>(&max_x), sizeof max_x);
    }
    const las::Header header = (*las::Reader::open(*pointcloud::open_input_file(in)))->header();
    const double center = (header.bounds.max.x + header.bounds.min.x) * 0.5;
    // This checks the case's premise: centre plus half extent, taken from the header as read, must
    // round to just below kEast.
    ASSERT_LT(center + (center - header.bounds.min.x), kEast);  // rounds inside the edge

    auto [result, r] = convert(in, out_path(name + ".copc.laz"));
    ASSERT_TRUE(result) << result.error();
    // Skipped boundary points are reported as a Warning message, so none may appear here.
    for (const auto& e : r->events) {
      EXPECT_EQ(e.message.value_or("").find("Warning"), std::string::npos) << *e.message;
    }
    const auto before = points_by_time(*pointcloud::open_input_file(in), false);
    const auto after = points_by_time(*las::BufferedFileSource::open(*result), true);
    // Every point must arrive, and after sorting by gps_time each coordinate must match the input
    // exactly.
    ASSERT_EQ(after.size(), c.n);
    for (size_t i = 0; i < after.size(); ++i) {
      EXPECT_EQ(after[i].gps_time, before[i].gps_time);
      EXPECT_EQ(after[i].x, before[i].x) << i;
      EXPECT_EQ(after[i].y, before[i].y) << i;
      EXPECT_EQ(after[i].z, before[i].z) << i;
    }
  }
}

}  // namespace
