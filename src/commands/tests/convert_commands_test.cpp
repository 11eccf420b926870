/*
 * Tests default output paths against a table, and CRS option reading from objects and arrays with
 * exact error texts. It also tests convert_file's final events and cancel-flag handling for
 * normal, cancelled, failing and throwing runs. The remaining tests cover argument errors from
 * convert_file_command and cancel requests for paths with no run.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "kelvora/commands/cancel_registry.hpp"
#include "kelvora/commands/convert_commands.hpp"
#include "kelvora/recording_app_handle.hpp"

namespace {

using nlohmann::json;

// Covers extension replacement, stripping one .copc, hidden and dotless names, trailing slashes
// and "/.", and empty, root and ".." inputs.
TEST(DefaultOutputPath, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"/data/site.las", "/data/site.copc.laz"},
      {"/data/site.copc.las", "/data/site.copc.laz"},
      {"/data/site.copc.copc.las", "/data/site.copc.copc.laz"},
      {"/data/SITE.COPC.las", "/data/SITE.COPC.copc.laz"},
      {"/data/site.north.laz", "/data/site.north.copc.laz"},
      {"/data/noext", "/data/noext.copc.laz"},
      {"site.las", "site.copc.laz"},
      {"/site.las", "/site.copc.laz"},
      {"/data/site.copc.laz", "/data/site.copc.laz"},
      {"/d/a.las/", "/d/a.copc.laz"},
      {"/d/.hidden", "/d/.hidden.copc.laz"},
      {"/d/a.", "/d/a.copc.laz"},
      {"/d/a.las/.", "/d/a.copc.laz"},
      {"", ".copc.laz"},
      {"/", "/.copc.laz"},
      {"/data/..", "/data/.copc.laz"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(kelvora::default_output_path(in), out) << in;
}

TEST(CrsOptionsReader, ObjectsArraysAndErrors) {
  // Unknown keys are skipped and unset fields stay empty.
  auto obj = kelvora::read_crs_options(json::parse(R"({"targetEpsg": 32633, "other": 1})"));
  ASSERT_TRUE(obj);
  EXPECT_EQ(obj->target_epsg, 32633);
  EXPECT_FALSE(obj->source_epsg);

  // An eight-element array is read by position, and nulls leave their fields empty.
  auto arr =
      kelvora::read_crs_options(json::parse("[null, 4326, null, null, null, null, null, null]"));
  ASSERT_TRUE(arr);
  pointcloud::CrsOptions want;
  want.target_epsg = 4326;
  EXPECT_EQ(*arr, want);

  struct Case {
    const char* json;
    const char* message;
  };
  const Case errors[] = {
      {"[1,2,3,null,null,null,null]",
       "invalid length 7, expected struct CrsOptions with 8 elements"},
      {"[1,2,3,null,null,null,null,null,9]", "invalid length 9, expected fewer elements in array"},
      {"\"x\"", "invalid type: string \"x\", expected struct CrsOptions"},
      {"true", "invalid type: boolean `true`, expected struct CrsOptions"},
      {R"({"sourceEpsg": 65536})", "invalid value: integer `65536`, expected u16"},
      {R"({"sourceEpsg": -1})", "invalid value: integer `-1`, expected u16"},
      {R"({"sourceEpsg": 1.5})", "invalid type: floating point `1.5`, expected u16"},
      {R"({"sourceWkt": 5})", "invalid type: integer `5`, expected a string"},
      // Keys are examined in ascending byte order: "sourceWkt" before "targetEpsg".
      {R"({"targetEpsg": "a", "sourceWkt": 5})", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : errors) {
    auto r = kelvora::read_crs_options(json::parse(c.json));
    ASSERT_FALSE(r) << c.json;
    EXPECT_EQ(r.error(), c.message) << c.json;
  }
}

// convert_file stats its input, so each test gets a real one-byte file in the test temp directory.
class ConvertFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input_ = ::testing::TempDir() + "convert_cmd_input.las";
    std::ofstream(input_) << "x";
  }
  void TearDown() override { std::remove(input_.c_str()); }
  std::string input_;
  std::shared_ptr<kelvora::RecordingAppHandle> app_ =
      std::make_shared<kelvora::RecordingAppHandle>();
};

TEST_F(ConvertFileTest, FinalEventsFollowTheOutcome) {
  struct Case {
    kelvora::Expected<std::string, std::string> outcome;
    std::string payload_tail;
  };
  // Every case passes no output path, so the runner should see this derived default.
  const std::string out = kelvora::default_output_path(input_);
  // The cases are success, a lowercase "cancelled" message, and a capitalized one that is expected
  // to count as a plain error.
  const Case cases[] = {
      {out,
       R"("percent":100,"pointsProcessed":0,"totalPoints":0,"status":"done","message":"Saved to )" +
           out + "\"}"},
      {kelvora::unexpected(std::string("Conversion cancelled")),
       R"("percent":0,"pointsProcessed":0,"totalPoints":0,"status":"cancelled","message":"Conversion cancelled"})"},
      {kelvora::unexpected(std::string("Conversion Cancelled")),
       R"("status":"error","message":"Conversion Cancelled"})"},
  };
  for (const auto& c : cases) {
    app_ = std::make_shared<kelvora::RecordingAppHandle>();
    std::string seen_output;
    auto result =
        kelvora::convert_file(app_, input_, std::nullopt, {}, [&](pointcloud::ConversionJob job) {
          seen_output = job.output_path;
          return c.outcome;
        });
    EXPECT_EQ(seen_output, out);
    EXPECT_EQ(result.has_value(), c.outcome.has_value());
    auto events = app_->events();
    ASSERT_EQ(events.size(), 1u);
    const std::string& payload = events[0].payload;
    // Only the tail of the payload is compared, starting after the file field.
    EXPECT_EQ(payload.substr(payload.size() - c.payload_tail.size()), c.payload_tail);
    // Each normal return removes the path's entry, so it reads as not cancelled.
    EXPECT_FALSE(kelvora::conversion_cancel_flags().lookup(input_));
  }
}

TEST_F(ConvertFileTest, PanicLeavesEntryAndSendsNothing) {
  // Preset to true to show that the start of the run resets it.
  kelvora::conversion_cancel_flags().set_flag(input_, true);
  auto result = kelvora::convert_file(
      app_, input_, std::string(""), {},
      [](pointcloud::ConversionJob job) -> kelvora::Expected<std::string, std::string> {
        // An explicit empty output path is passed through as it is, not replaced by the default.
        EXPECT_EQ(job.output_path, "");
        EXPECT_FALSE(job.reporter->is_cancelled());
        throw std::runtime_error("boom");
      });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Conversion thread panicked");
  EXPECT_TRUE(app_->events().empty());
  // A panic does not break the registry; the entry left behind can still be set and read.
  EXPECT_TRUE(kelvora::conversion_cancel_flags().set_flag(input_, true));
  EXPECT_TRUE(kelvora::conversion_cancel_flags().lookup(input_));
  kelvora::conversion_cancel_flags().remove_flag(input_);
}

TEST_F(ConvertFileTest, MissingInputAndArgumentErrors) {
  bool ran = false;
  auto runner = [&](pointcloud::ConversionJob) -> kelvora::Expected<std::string, std::string> {
    ran = true;
    return std::string();
  };
  // A missing file is reported before the runner starts.
  auto missing =
      kelvora::convert_file_command(json{{"inputPath", "/no/such/file.las"}}, app_, runner);
  EXPECT_EQ(missing.error(), "File not found: /no/such/file.las");
  // This crs array has seven elements and the input exists, so the error comes from the crs
  // reader.
  auto bad_crs = kelvora::convert_file_command(
      json{{"inputPath", input_},
           {"crs", json::array({1, 2, 3, nullptr, nullptr, nullptr, nullptr})}},
      app_, runner);
  EXPECT_EQ(bad_crs.error(),
            "invalid args `crs` for command `convert_file`: invalid length 7, expected struct "
            "CrsOptions with 8 elements");
  auto bad_output =
      kelvora::convert_file_command(json{{"inputPath", input_}, {"outputPath", 5}}, app_, runner);
  EXPECT_EQ(bad_output.error(),
            "invalid args `outputPath` for command `convert_file`: invalid type: integer `5`, "
            "expected a string");
  // None of the failures reached the runner, sent an event or left a flag set.
  EXPECT_FALSE(ran);
  EXPECT_TRUE(app_->events().empty());
  EXPECT_FALSE(kelvora::conversion_cancel_flags().lookup(input_));
}

TEST(CancelConversion, CreatesTrueEntryForPathWithoutRun) {
  auto r = kelvora::cancel_conversion_command(json{{"inputPath", "/not/running.las"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, "null");
  // The flag is set even though no conversion registered this path.
  EXPECT_TRUE(kelvora::is_conversion_cancelled("/not/running.las"));
  kelvora::conversion_cancel_flags().remove_flag("/not/running.las");
}

}  // namespace
