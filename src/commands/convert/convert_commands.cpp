/*
 * Implements the convert_file and cancel_conversion commands. convert_file checks that the input
 * exists, picks an output path and resets the input's cancel flag to false. It then runs the
 * supplied runner on a worker thread with a job holding a ConversionReporter, through which the
 * runner polls the flag that cancel_conversion sets to true. After a normal return the flag entry
 * is removed and one final progress event is sent. The *_command wrappers read their JSON
 * arguments and serialize the result.
 */
#include <sys/stat.h>

#include "kelvora/commands/cancel_registry.hpp"
#include "kelvora/commands/convert_commands.hpp"
#include "kelvora/commands/reporters.hpp"
#include "worker_thread.hpp"

namespace kelvora {
namespace {

constexpr const char* kConvertFile = "convert_file";
constexpr const char* kCancelConversion = "cancel_conversion";

pointcloud::ConversionProgress final_event(const std::string& input_path,
                                           const kelvora::Expected<std::string, std::string>& r) {
  // Success gives percent 100, status "done" and "Saved to <path>". A failure whose text contains
  // "cancelled" gives status "cancelled", and any other failure gives "error". The match is
  // case-sensitive, so "Conversion Cancelled" counts as an error.
  if (r) return {input_path, 100, 0, 0, "done", "Saved to " + *r};
  const bool cancelled = r.error().find("cancelled") != std::string::npos;
  return {input_path, 0, 0, 0, cancelled ? "cancelled" : "error", r.error()};
}

}  // namespace

kelvora::Expected<std::string, std::string> convert_file(
    std::shared_ptr<AppHandle> app, const std::string& input_path,
    const std::optional<std::string>& output_path, pointcloud::CrsOptions crs,
    const ConversionRunner& runner) {
  struct stat st;
  if (::stat(input_path.c_str(), &st) != 0) {
    return unexpected("File not found: " + input_path);
  }
  // An explicit output path is used as given, even an empty one; only an absent one is derived
  // from the input.
  std::string resolved = output_path ? *output_path : default_output_path(input_path);

  conversion_cancel_flags().set_flag(input_path, false);  // a broken registry is ignored here

  pointcloud::ConversionJob job{std::make_unique<ConversionReporter>(app, input_path), input_path,
                                std::move(resolved), std::move(crs)};
  auto job_ptr = std::make_shared<pointcloud::ConversionJob>(std::move(job));
  WorkerOutcome outcome = run_on_worker_thread([&] { return runner(std::move(*job_ptr)); });
  // A thread that never started leaves no run behind, so its flag entry is removed before
  // returning the error.
  if (outcome.end == WorkerOutcome::End::NotStarted) {
    conversion_cancel_flags().remove_flag(input_path);
    return unexpected("Failed to start conversion thread: " + outcome.start_error);
  }
  // After a panic the flag entry is not removed and no final event is sent, so the entry keeps
  // whatever value it last had.
  if (outcome.end == WorkerOutcome::End::Panicked) {
    return unexpected(std::string("Conversion thread panicked"));
  }

  conversion_cancel_flags().remove_flag(input_path);
  emit_conversion_progress(*app, final_event(input_path, outcome.result));
  return std::move(outcome.result);
}

kelvora::Expected<void, std::string> cancel_conversion(std::string_view input_path) {
  // Creates the entry when no run has registered the path; this fails only when the registry is
  // broken.
  if (!conversion_cancel_flags().set_flag(input_path, true)) {
    return unexpected(std::string("Failed to set cancel flag"));
  }
  return {};
}

CommandResult convert_file_command(const nlohmann::json& args, std::shared_ptr<AppHandle> app,
                                   const ConversionRunner& runner) {
  auto input = json_args::string_arg(args, kConvertFile, "inputPath");
  if (!input) return unexpected(input.error());
  auto output = json_args::optional_string_arg(args, kConvertFile, "outputPath");
  if (!output) return unexpected(output.error());
  pointcloud::CrsOptions crs;
  // string_arg has already failed for non-object args, so args is an object here. An absent crs
  // leaves every option empty.
  if (auto it = args.find("crs"); it != args.end()) {
    auto read = read_crs_options(*it);
    if (!read) return unexpected(json_args::invalid_args("crs", kConvertFile, read.error()));
    crs = std::move(*read);
  }
  auto result = convert_file(std::move(app), *input, *output, std::move(crs), runner);
  if (!result) return unexpected(result.error());
  // The output path is returned as a JSON string, e.g. /out.copc.laz becomes "\"/out.copc.laz\"".
  return nlohmann::json(*result).dump();
}

CommandResult cancel_conversion_command(const nlohmann::json& args) {
  auto input = json_args::string_arg(args, kCancelConversion, "inputPath");
  if (!input) return unexpected(input.error());
  auto r = cancel_conversion(*input);
  if (!r) return unexpected(r.error());
  // Success is reported as the JSON text null.
  return std::string("null");
}

}  // namespace kelvora
