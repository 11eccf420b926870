/*
 * Tests reading a classify request from JSON and its exact error texts. It also tests how
 * classify_from_model_command handles a missing input key, a preset cancel flag, a normal run and
 * a runner that throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "kelvora/commands/cancel_registry.hpp"
#include "kelvora/commands/classify_commands.hpp"
#include "kelvora/recording_app_handle.hpp"

namespace {

using nlohmann::json;

// A complete request: each pole entry is a list of three-number points, the wire and crossarm
// lists are empty and classes is an eight-code array. The unknown key is expected to be ignored.
json full_request() {
  return json::parse(R"({
    "inputPath": "/in.copc.laz", "outputPath": "/out.copc.laz",
    "poles": [[[1, 2, 3], [1.5, 2.5, 10]]], "primaryWires": [], "secondaryWires": [],
    "telecomWires": [], "underbuiltWires": [], "guyWires": [], "serviceWires": [],
    "crossarms": [], "classes": [1, 2, 3, 4, 5, 6, 7, 8], "unknown": {"x": 1}})");
}

TEST(ClassifyRequestReader, ReadsTheFlattenedRequest) {
  auto r = kelvora::read_classify_request(full_request());
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->input_path, "/in.copc.laz");
  ASSERT_EQ(r->model.poles.size(), 1u);
  EXPECT_EQ(r->model.poles[0][1], (pointcloud::ModelPoint{1.5, 2.5, 10}));
  EXPECT_EQ(r->model.classes.poles, 1);
  EXPECT_EQ(r->model.classes.crossarms, 8);

  json obj = full_request();
  // Classes may also be an object keyed by name; the extra "other" key is expected to be ignored.
  obj["classes"] = json::parse(R"({"crossarms": 9, "poles": 4, "primaryWires": 0,
      "secondaryWires": 0, "telecomWires": 0, "underbuiltWires": 0, "guyWires": 0,
      "serviceWires": 0, "other": "x"})");
  auto o = kelvora::read_classify_request(obj);
  ASSERT_TRUE(o) << o.error();
  EXPECT_EQ(o->model.classes.crossarms, 9);
  EXPECT_EQ(o->model.classes.poles, 4);
}

TEST(ClassifyRequestReader, ErrorTexts) {
  struct Case {
    std::function<void(json&)> edit;
    const char* message;
  };
  // Each case edits a fresh copy of full_request and expects exactly one error text. Points with 2
  // and with 4 elements give different texts, and a float class code is shown with its point, as
  // in `2.5`.
  const Case cases[] = {
      {[](json& j) { j = json::array(); },
       "invalid type: sequence, expected struct ClassifyRequest"},
      {[](json& j) { j.erase("classes"); }, "missing field `classes`"},
      {[](json& j) {
         // With both poles and crossarms absent, the poles error is the one reported.
         j.erase("poles");
         j.erase("crossarms");
       },
       "missing field `poles`"},
      {[](json& j) { j.erase("inputPath"); }, "missing field `inputPath`"},
      {[](json& j) { j["outputPath"] = 1; }, "invalid type: integer `1`, expected a string"},
      {[](json& j) { j["poles"] = json::parse("[[[1, 2]]]"); },
       "invalid length 2, expected an array of length 3"},
      {[](json& j) { j["poles"] = json::parse("[[[1, 2, 3, 4]]]"); },
       "invalid length 4, expected 3 elements in sequence"},
      {[](json& j) { j["poles"] = json::parse("[[[1, \"a\", 3]]]"); },
       "invalid type: string \"a\", expected f64"},
      {[](json& j) { j["poles"] = json::parse("{}"); }, "invalid type: map, expected a sequence"},
      {[](json& j) { j["poles"] = json::parse("[[5]]"); },
       "invalid type: integer `5`, expected an array of length 3"},
      {[](json& j) { j["classes"] = json::parse("[1,2,3,4,5,6,7,256]"); },
       "invalid value: integer `256`, expected u8"},
      {[](json& j) { j["classes"] = json::parse("[-1,2,3,4,5,6,7,8]"); },
       "invalid value: integer `-1`, expected u8"},
      {[](json& j) { j["classes"] = json::parse("[2.5,2,3,4,5,6,7,8]"); },
       "invalid type: floating point `2.5`, expected u8"},
      {[](json& j) { j["classes"] = json::parse("[1,2,3]"); },
       "invalid length 3, expected struct ClassificationCodes with 8 elements"},
      {[](json& j) { j["classes"] = json::parse("[1,2,3,4,5,6,7,8,9]"); },
       "invalid length 9, expected 8 elements in sequence"},
      {[](json& j) { j["classes"] = json::object(); }, "missing field `poles`"},
      {[](json& j) { j["classes"] = "x"; },
       "invalid type: string \"x\", expected struct ClassificationCodes"},
  };
  for (const auto& c : cases) {
    json j = full_request();
    c.edit(j);
    auto r = kelvora::read_classify_request(j);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error(), c.message);
  }
}

TEST(ClassifyFromModel, FrameOutcomeAndPanic) {
  auto app = std::make_shared<kelvora::RecordingAppHandle>();
  // Without the input key, the command fails before any runner runs or any event is sent.
  auto missing = kelvora::classify_from_model_command(json::object(), app);
  EXPECT_EQ(missing.error(),
            "invalid args `input` for command `classify_from_model`: command classify_from_model "
            "missing required key input");

  // The flag is preset to true to show that the command resets it before running.
  kelvora::classification_cancel_flags().set_flag("/in.copc.laz", true);
  bool saw_not_cancelled = false;
  auto ok = kelvora::classify_from_model_command(
      json{{"input", full_request()}}, app, [&](pointcloud::ClassificationJob job) {
        // This is read inside the runner, where the reset to false must already be visible.
        saw_not_cancelled = !job.reporter->is_cancelled();
        return kelvora::Expected<std::string, std::string>(job.request.output_path);
      });
  ASSERT_TRUE(ok);
  // The runner's output path comes back JSON-encoded.
  EXPECT_EQ(*ok, "\"/out.copc.laz\"");
  EXPECT_TRUE(saw_not_cancelled);
  EXPECT_TRUE(app->events().empty());  // the pipeline sends every event itself

  // A throwing runner surfaces as a fixed error text, not as the exception's message.
  auto panicked = kelvora::classify_from_model_command(
      json{{"input", full_request()}}, app,
      [](pointcloud::ClassificationJob) -> kelvora::Expected<std::string, std::string> {
        throw std::runtime_error("boom");
      });
  EXPECT_EQ(panicked.error(), "Classification thread panicked");
  // The registry is process-wide, so the path is cleared for other tests.
  kelvora::classification_cancel_flags().remove_flag("/in.copc.laz");
}

}  // namespace
