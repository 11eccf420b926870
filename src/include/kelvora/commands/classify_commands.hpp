/*
 * Declares the classification commands. classify_from_model hands a ClassifyRequest to a
 * ClassificationRunner and reports through the AppHandle. cancel_classification takes an input
 * path. The two command wrappers read their arguments from the page's JSON object.
 */
#pragma once
// The page's classification commands: classify_from_model and cancel_classification.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kelvora/app_handle.hpp"
#include "kelvora/commands/convert_commands.hpp"
#include "kelvora/commands/json_args.hpp"
#include "pointcloud/classify/classification.hpp"

namespace kelvora {

using ClassificationRunner =
    std::function<kelvora::Expected<std::string, std::string>(pointcloud::ClassificationJob)>;

// A ClassifyRequest from the `input` argument; the JSON reader's message on failure.
json_args::Read<pointcloud::ClassifyRequest> read_classify_request(const nlohmann::json& v);

// The runner defaults to pointcloud::run_classification; passing another changes what runs the
// job.
kelvora::Expected<std::string, std::string> classify_from_model(
    std::shared_ptr<AppHandle> app, pointcloud::ClassifyRequest request,
    const ClassificationRunner& runner = pointcloud::run_classification);

kelvora::Expected<void, std::string> cancel_classification(std::string_view input_path);

// args is the page's JSON object; the default runner is the same as above.
CommandResult classify_from_model_command(
    const nlohmann::json& args, std::shared_ptr<AppHandle> app,
    const ClassificationRunner& runner = pointcloud::run_classification);
CommandResult cancel_classification_command(const nlohmann::json& args);

}  // namespace kelvora
