/*
 * Calls write_copc directly on a 100-point input after replacing the header's bounds. The cases
 * show how the writer treats points outside those bounds and bounds it cannot use. Each run
 * returns the result and its event log.
 */
#include <gtest/gtest.h>

#include "conversion_fixture.hpp"
#include "convert/write_step.hpp"
#include "las/reader.hpp"

namespace {

struct WriteRun {
  kelvora::Expected<void, std::string> result;
  std::shared_ptr<convert_test::RunLog> log;
};

// The write step over a 100-point input with a header whose bounds the test chooses.
WriteRun write_with_bounds(const std::string& name, const kelvora::Bounds& bounds) {
  // The reader only supplies a header to edit. write_copc reads the points from a second source
  // opened on the same file.
  const std::string in = convert_test::write_las(name + ".las", 100, {});
  auto source = las::BufferedFileSource::open(in);
  auto reader = las::Reader::open(std::move(*source));
  las::Header header = (*reader)->header();
  header.bounds = bounds;
  auto log = std::make_shared<convert_test::RunLog>();
  convert_test::RecordingReporter reporter(log);
  auto output = las::OutputFile::create(::testing::TempDir() + name + ".copc.laz");
  auto result = pointcloud::write_copc(std::move(*las::BufferedFileSource::open(in)), header, 100,
                                       std::move(*output), reporter, in, nullptr);
  return {std::move(result), log};
}

TEST(WriteStep, BoundaryRejectionsOnlyGiveAWarning) {
  // The root cube spans x0 - 45 .. x0 + 55, so points further east are rejected.
  auto run = write_with_bounds("write_boundary", {{500000, 5500000, 100}, {500010, 5500100, 130}});
  ASSERT_TRUE(run.result) << run.result.error();
  const auto& last = run.log->events.back();
  // A partial rejection still succeeds. The warning is the last event, at 96 percent, and carries
  // no point total.
  EXPECT_EQ(last.percent, 96u);
  EXPECT_EQ(last.message, "Warning: some boundary points were skipped (float precision)");
  EXPECT_EQ(last.total_points, 0u);
}

TEST(WriteStep, EveryPointRejectedFailsWithTheClosingError) {
  // Bounds near 499000 hold none of the input's points, so every point is rejected and closing the
  // file fails.
  auto run = write_with_bounds("write_none", {{499000, 5499000, 0}, {499001, 5499001, 1}});
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error(), "Conversion failed: There are no points added to this file");
}

TEST(WriteStep, FlatBoundsCannotMakeAWriter) {
  auto run = write_with_bounds("write_flat", {{500000, 5500000, 100}, {500100, 5500100, 100}});
  ASSERT_FALSE(run.result);
  EXPECT_EQ(run.result.error().rfind("Failed to create COPC writer: the bounds in the passed in "
                                     "header is not normal: Bounds { min: Vector { x: 500000.0",
                                     0),
            0u)
      << run.result.error();
  // Flat z bounds fail before any progress beyond the 15 percent start event.
  ASSERT_EQ(run.log->events.size(), 1u);
  EXPECT_EQ(run.log->events[0].percent, 15u);
}

}  // namespace
