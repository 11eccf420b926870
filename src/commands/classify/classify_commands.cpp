/*
 * Runs and cancels model-based classification for the page. classify_from_model clears the cancel
 * flag keyed by the input path, runs the runner through run_on_worker_thread, takes its outcome,
 * and removes the flag when the thread fails to start or the run ends normally;
 * cancel_classification sets that flag to true. The two command functions read the JSON arguments,
 * call these, and turn the result into JSON text.
 */
#include "kelvora/commands/classify_commands.hpp"

#include "kelvora/commands/cancel_registry.hpp"
#include "kelvora/commands/reporters.hpp"
#include "worker_thread.hpp"

namespace kelvora {
namespace {

constexpr const char* kClassifyFromModel = "classify_from_model";
constexpr const char* kCancelClassification = "cancel_classification";

}  // namespace

kelvora::Expected<std::string, std::string> classify_from_model(
    std::shared_ptr<AppHandle> app, pointcloud::ClassifyRequest request,
    const ClassificationRunner& runner) {
  const std::string input_path = request.input_path;
  // Cleared before the run so a cancel left from an earlier run on the same path does not stop
  // this one.
  classification_cancel_flags().set_flag(input_path, false);  // a broken registry is ignored here

  auto job = std::make_shared<pointcloud::ClassificationJob>(pointcloud::ClassificationJob{
      std::make_unique<ClassificationReporter>(std::move(app), input_path), input_path,
      std::move(request)});
  WorkerOutcome outcome = run_on_worker_thread([&] { return runner(std::move(*job)); });
  if (outcome.end == WorkerOutcome::End::NotStarted) {
    classification_cancel_flags().remove_flag(input_path);
    return unexpected("Failed to start classification thread: " + outcome.start_error);
  }
  if (outcome.end == WorkerOutcome::End::Panicked) {
    return unexpected(std::string("Classification thread panicked"));
  }
  classification_cancel_flags().remove_flag(input_path);
  return std::move(outcome.result);
}

kelvora::Expected<void, std::string> cancel_classification(std::string_view input_path) {
  if (!classification_cancel_flags().set_flag(input_path, true)) {
    return unexpected(std::string("Failed to set cancel flag"));
  }
  return {};
}

CommandResult classify_from_model_command(const nlohmann::json& args,
                                          std::shared_ptr<AppHandle> app,
                                          const ClassificationRunner& runner) {
  // Non-object arguments are treated as a missing input.
  const auto it = args.is_object() ? args.find("input") : args.end();
  if (it == args.end()) {
    return unexpected(json_args::invalid_args(
        "input", kClassifyFromModel, json_args::missing_required_key(kClassifyFromModel, "input")));
  }
  auto request = read_classify_request(*it);
  if (!request) {
    return unexpected(json_args::invalid_args("input", kClassifyFromModel, request.error()));
  }
  auto result = classify_from_model(std::move(app), std::move(*request), runner);
  if (!result) return unexpected(result.error());
  // The result string is dumped as JSON, so the page receives it quoted; a successful cancel
  // answers with the JSON literal null.
  return nlohmann::json(*result).dump();
}

CommandResult cancel_classification_command(const nlohmann::json& args) {
  auto input = json_args::string_arg(args, kCancelClassification, "inputPath");
  if (!input) return unexpected(input.error());
  auto r = cancel_classification(*input);
  if (!r) return unexpected(r.error());
  return std::string("null");
}

}  // namespace kelvora
