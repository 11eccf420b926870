// The streaming shuffle over inputs larger than its window, where reading and
// drawing run on the shuffle's own thread: every point once, in a new order,
// and cancels, early stops and failures met exactly where a request meets them.
#include <gtest/gtest.h>

#include <stdexcept>

#include "conversion_fixture.hpp"
#include "convert/shuffle/shuffled_points.hpp"
#include "las/reader.hpp"

namespace {

constexpr uint64_t kPoints = 150000;

const std::string& input() {
  // gps_time numbers the points.
  static const std::string path = convert_test::write_las("shuffle_150k.las", kPoints, {});
  return path;
}

std::unique_ptr<las::Reader> open_input() {
  auto reader = las::Reader::open(std::move(*las::BufferedFileSource::open(input())));
  EXPECT_TRUE(reader);
  return std::move(*reader);
}

// Every point handed out, by its number, until the stream ends.
std::vector<uint64_t> drain(pointcloud::ShuffledPoints& points, uint64_t limit = UINT64_MAX) {
  std::vector<uint64_t> seen;
  las::Point p;
  while (seen.size() < limit && points.next_shuffled_point(p)) {
    seen.push_back(static_cast<uint64_t>(*p.gps_time));
  }
  return seen;
}

TEST(Shuffle, EveryPointOnceInANewOrder) {
  auto reader = open_input();
  auto log = std::make_shared<convert_test::RunLog>();
  convert_test::RecordingReporter reporter(log);
  pointcloud::ShuffledPoints points(pointcloud::PointSource(*reader, reporter, nullptr), reporter,
                                    "in", kPoints);
  const auto seen = drain(points);
  ASSERT_EQ(seen.size(), kPoints);
  EXPECT_FALSE(points.cancelled());
  EXPECT_EQ(points.emitted(), kPoints);
  std::vector<bool> once(kPoints);
  uint64_t in_place = 0;
  for (uint64_t i = 0; i < kPoints; ++i) {
    ASSERT_LT(seen[i], kPoints);
    EXPECT_FALSE(once[seen[i]]) << seen[i];
    once[seen[i]] = true;
    in_place += seen[i] == i;
  }
  EXPECT_LT(in_place, 100u);
  // The first point comes from the first window's worth of the input.
  EXPECT_LT(seen.front(), pointcloud::kShuffleWindow);
  ASSERT_EQ(log->events.size(), kPoints / 1000);
  EXPECT_EQ(log->events.back().points_processed, kPoints);
  EXPECT_FALSE(drain(points).size());
}

TEST(Shuffle, CancelEndsTheStreamWhereTheRequestMeetsIt) {
  // The fill asks once per point of the window, then each request asks once.
  const struct {
    uint64_t cancel_at;
    uint64_t handed_out;
    uint64_t emitted;
  } cases[] = {
      {1, 0, 0},
      {pointcloud::kShuffleWindow, 0, 0},
      {pointcloud::kShuffleWindow + 1, 0, 1},
      {pointcloud::kShuffleWindow + 20000, 19999, 20000},
      {kPoints, kPoints - pointcloud::kShuffleWindow - 1, kPoints - pointcloud::kShuffleWindow},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cancel_at);
    auto reader = open_input();
    auto log = std::make_shared<convert_test::RunLog>();
    log->cancel_at = c.cancel_at;
    convert_test::RecordingReporter reporter(log);
    pointcloud::ShuffledPoints points(pointcloud::PointSource(*reader, reporter, nullptr), reporter,
                                      "in", kPoints);
    EXPECT_EQ(drain(points).size(), c.handed_out);
    EXPECT_TRUE(points.cancelled());
    EXPECT_EQ(points.emitted(), c.emitted);
    EXPECT_EQ(log->events.size(), c.emitted / 1000);
    EXPECT_FALSE(drain(points).size());
  }
}

TEST(Shuffle, AStreamLeftEarlyStopsItsThread) {
  for (uint64_t taken : {0, 1, 50000}) {
    auto reader = open_input();
    auto log = std::make_shared<convert_test::RunLog>();
    convert_test::RecordingReporter reporter(log);
    pointcloud::ShuffledPoints points(pointcloud::PointSource(*reader, reporter, nullptr), reporter,
                                      "in", kPoints);
    EXPECT_EQ(drain(points, taken).size(), taken);
  }
}

// A failure escaping the shuffle's thread reaches the writer's thread.
class FailingReporter final : public pointcloud::ProgressReporter {
 public:
  void report_conversion(pointcloud::ConversionProgress) override {}
  void report_classification(pointcloud::ClassificationProgress) override {}
  bool is_cancelled() override {
    if (++questions_ == pointcloud::kShuffleWindow + 5000) throw std::runtime_error("lookup");
    return false;
  }

 private:
  uint64_t questions_ = 0;
};

TEST(Shuffle, AFailureOnTheShuffleThreadReachesTheWriter) {
  auto reader = open_input();
  FailingReporter reporter;
  pointcloud::ShuffledPoints points(pointcloud::PointSource(*reader, reporter, nullptr), reporter,
                                    "in", kPoints);
  uint64_t handed_out = 0;
  las::Point p;
  EXPECT_THROW(
      {
        while (points.next_shuffled_point(p)) ++handed_out;
      },
      std::runtime_error);
  EXPECT_EQ(handed_out, 4999u);
}

}  // namespace
