#pragma once
// The page's conversion commands: convert_file and cancel_conversion.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kelvora/app_handle.hpp"
#include "kelvora/commands/json_args.hpp"
#include "kelvora/expected.hpp"
#include "pointcloud/convert/conversion.hpp"

namespace kelvora {

// A command's answer: its JSON text (keys in the order the page expects), or a
// rejection text.
using CommandResult = kelvora::Expected<std::string, std::string>;
using ConversionRunner =
    std::function<kelvora::Expected<std::string, std::string>(pointcloud::ConversionJob)>;

// The output path beside the input: the stem less one ".copc", then ".copc.laz".
std::string default_output_path(std::string_view input_path);

// A CrsOptions from null, an object (keys in ascending byte order, unknown keys
// skipped) or an array of exactly eight values; the JSON reader's message on failure.
json_args::Read<pointcloud::CrsOptions> read_crs_options(const nlohmann::json& v);

// Runs one conversion on a worker thread of its own and sends the final event.
kelvora::Expected<std::string, std::string> convert_file(
    std::shared_ptr<AppHandle> app, const std::string& input_path,
    const std::optional<std::string>& output_path, pointcloud::CrsOptions crs,
    const ConversionRunner& runner = pointcloud::run_conversion);

kelvora::Expected<void, std::string> cancel_conversion(std::string_view input_path);

// The commands with their arguments read from the call's JSON object.
CommandResult convert_file_command(const nlohmann::json& args, std::shared_ptr<AppHandle> app,
                                   const ConversionRunner& runner = pointcloud::run_conversion);
CommandResult cancel_conversion_command(const nlohmann::json& args);

}  // namespace kelvora
