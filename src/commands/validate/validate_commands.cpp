/*
 * Turns command argument JSON into calls of the point-cloud validators and their results into JSON
 * text, reporting argument problems in the same "invalid args" frame the json_args helpers use.
 */
#include "kelvora/commands/validate_commands.hpp"

#include "pointcloud/convert/validation.hpp"

namespace kelvora {

CommandResult validate_file_command(const nlohmann::json& args) {
  auto path = json_args::string_arg(args, "validate_file", "path");
  if (!path) return unexpected(path.error());
  auto v = pointcloud::validate_file(*path);
  if (!v) return unexpected(v.error());
  return pointcloud::to_json(*v);
}

CommandResult validate_epsg_command(const nlohmann::json& args) {
  constexpr const char* kCommand = "validate_epsg";
  // An argument that is not an object (array, null, number) is treated like one without the key,
  // so it reports the missing key instead of calling find on it.
  const auto it = args.is_object() ? args.find("code") : args.end();
  if (it == args.end()) {
    return unexpected(json_args::invalid_args("code", kCommand,
                                              json_args::missing_required_key(kCommand, "code")));
  }
  auto code = json_args::read_u16(*it);
  if (!code) return unexpected(json_args::invalid_args("code", kCommand, code.error()));
  return pointcloud::to_json(pointcloud::validate_epsg(*code));
}

}  // namespace kelvora
