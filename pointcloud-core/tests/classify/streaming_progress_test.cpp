/*
 * Checks the progress percent and the progress text reported while classified points stream out,
 * against a table of processed and total point counts.
 */
#include <gtest/gtest.h>

#include "classify/wires/classified_points.hpp"

namespace {

TEST(StreamingProgress, PercentsAndMessages) {
  struct Case {
    uint64_t processed, total;
    uint32_t percent;
    const char* message;
  };
  // Going by the rows, 50,000 of 2,000,000 gives 26, half gives 60 and all gives 95, and 60,000 of
  // 30,000 also stays at 95. Counts print in millions to one decimal, so 30,000 shows as 0.0M.
  const Case cases[] = {
      {50000, 2000000, 26, "Classifying & writing: 0.1M / 2.0M points"},
      {1000000, 2000000, 60, "Classifying & writing: 1.0M / 2.0M points"},
      {2000000, 2000000, 95, "Classifying & writing: 2.0M / 2.0M points"},
      {123456, 12345678, 25, "Classifying & writing: 0.1M / 12.3M points"},
      {12345600, 12345678, 94, "Classifying & writing: 12.3M / 12.3M points"},
      {12345678, 12345678, 95, "Classifying & writing: 12.3M / 12.3M points"},
      {30000, 30000, 95, "Classifying & writing: 0.0M / 0.0M points"},
      {60000, 30000, 95, "Classifying & writing: 0.1M / 0.0M points"},
  };
  for (const auto& c : cases) {
    // The processed count is streamed on failure to tell apart rows that share a total.
    EXPECT_EQ(pointcloud::streaming_percent(c.processed, c.total), c.percent) << c.processed;
    EXPECT_EQ(pointcloud::streaming_message(c.processed, c.total), c.message) << c.processed;
  }
}

}  // namespace
