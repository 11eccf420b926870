#pragma once
// The page's validation commands: validate_file and validate_epsg.

#include <nlohmann/json.hpp>

#include "kelvora/commands/convert_commands.hpp"

namespace kelvora {

CommandResult validate_file_command(const nlohmann::json& args);
CommandResult validate_epsg_command(const nlohmann::json& args);

}  // namespace kelvora
