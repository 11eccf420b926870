/*
 * Runs verify_output on a 60-byte file, a missing file and a plain LAS file. Each returns its
 * stage's error, and the test also checks which progress events are logged before that error.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "conversion_fixture.hpp"
#include "convert/verify_output.hpp"

namespace {

// Turns the result into a single string, ok on success, so the cases compare plain text.
std::string verify(const std::string& path, std::shared_ptr<convert_test::RunLog> log) {
  convert_test::RecordingReporter reporter(std::move(log));
  auto r = pointcloud::verify_output(path, reporter, "in.las");
  return r ? "ok" : r.error();
}

TEST(VerifyOutput, FailuresByStage) {
  const std::string short_file = ::testing::TempDir() + "verify_60.bin";
  {
    std::ofstream out(short_file, std::ios::binary);
    out << std::string(60, 'x');
  }
  auto log = std::make_shared<convert_test::RunLog>();
  EXPECT_EQ(verify(short_file, log), "Read error: failed to fill whole buffer");
  EXPECT_TRUE(log->events.empty());

  EXPECT_EQ(verify(::testing::TempDir() + "verify_missing.copc.laz", log),
            "Failed to open for verification: No such file or directory (os error 2)");

  const std::string plain = convert_test::write_las("verify_plain.las", 10, {});
  const std::string plain_result = verify(plain, log);
  EXPECT_EQ(plain_result,
            "CopcReader failed to open output: The source to be read does not "
            "contain a COPC info vlr");
  // The plain LAS passes the header stage, which logs the 96 percent event, and then fails at the
  // COPC reader.
  ASSERT_EQ(log->events.size(), 1u);
  EXPECT_EQ(log->events[0].percent, 96u);
  EXPECT_EQ(log->events[0].message.value().rfind("verify: ver=1.4, header_size=375, ", 0), 0u);
}

}  // namespace
