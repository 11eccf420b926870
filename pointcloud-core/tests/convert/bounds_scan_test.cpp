// The reprojected scan of a large input moves its points on several threads:
// bounds, counts and events are those of the scan on one thread.
#include <gtest/gtest.h>

#include "conversion_fixture.hpp"
#include "convert/bounds_scan.hpp"
#include "pointcloud/crs/projection.hpp"

namespace {

using pointcloud::crs::Transformer;

struct Scan {
  kelvora::Expected<pointcloud::ScanResult, std::string> result;
  std::vector<std::pair<uint32_t, uint64_t>> events;  // percent, points processed
};

Scan scan(const std::string& in, uint64_t count, size_t helpers, uint64_t cancel_at = 0) {
  auto geographic = pointcloud::crs::projection_for_epsg(4326, std::nullopt);
  auto utm = pointcloud::crs::projection_for_epsg(32633, std::nullopt);
  auto transform = Transformer::create(*geographic, *utm);
  std::vector<Transformer> more;
  for (size_t i = 0; i < helpers; ++i) more.push_back(*Transformer::create(*geographic, *utm));
  auto log = std::make_shared<convert_test::RunLog>();
  log->cancel_at = cancel_at;
  convert_test::RecordingReporter reporter(log);
  Scan s{pointcloud::scan_bounds(in, count, reporter, &*transform, std::move(more)), {}};
  for (const auto& e : log->events) s.events.emplace_back(e.percent, e.points_processed);
  return s;
}

TEST(BoundsScan, ReprojectedScanOnSeveralThreadsGivesTheOneThreadResult) {
  // Longitudes 10..110 and latitudes 0..100 degrees: the points beyond the
  // pole cannot be moved and count as skipped.
  constexpr uint64_t kPoints = 150000;
  const std::string in = convert_test::write_las("scan_geo.las", kPoints, {}, 10, 0);
  const Scan one = scan(in, kPoints, 0);
  const Scan many = scan(in, kPoints, 3);
  ASSERT_TRUE(one.result && many.result);
  EXPECT_GT(one.result->skipped, 0u);
  EXPECT_GT(one.result->accepted, 0u);
  EXPECT_EQ(one.result->accepted + one.result->skipped, kPoints);
  EXPECT_EQ(many.result->accepted, one.result->accepted);
  EXPECT_EQ(many.result->skipped, one.result->skipped);
  EXPECT_EQ(many.result->bounds, one.result->bounds);
  EXPECT_EQ(many.events, one.events);
  EXPECT_EQ(many.events.size(), 101u);

  const Scan cancelled = scan(in, kPoints, 3, 60000);
  ASSERT_FALSE(cancelled.result);
  EXPECT_EQ(cancelled.result.error(), "Conversion cancelled");
  EXPECT_EQ(cancelled.events.back().second, 58500u);  // every 1,500 points
}

}  // namespace
