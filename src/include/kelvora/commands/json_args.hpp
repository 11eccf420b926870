#pragma once
// Reading command arguments from JSON with the JSON reader's own messages
// ("invalid type: integer `5`, expected a string", ...).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kelvora/expected.hpp"

namespace kelvora::json_args {

using Json = nlohmann::json;
template <class T>
using Read = kelvora::Expected<T, std::string>;

// How the reader names a value in its messages: "null", "boolean `true`",
// "integer `5`", "floating point `1.5`", "string \"a\"", "sequence", "map".
std::string describe(const Json& v);

std::string invalid_type(const Json& v, std::string_view expected);
std::string invalid_value(const Json& v, std::string_view expected);
std::string invalid_length(size_t n, std::string_view expected);
// "missing field `name`"
std::string missing_field(std::string_view name);

// The argument frame of the command layer.
std::string invalid_args(std::string_view key, std::string_view command, std::string_view message);
std::string missing_required_key(std::string_view command, std::string_view key);

Read<std::string> read_string(const Json& v);
Read<std::optional<std::string>> read_optional_string(const Json& v);
Read<std::optional<uint16_t>> read_optional_u16(const Json& v);
Read<uint16_t> read_u16(const Json& v);
Read<uint8_t> read_u8(const Json& v);
Read<double> read_f64(const Json& v);

// A required string argument `key` of `command`: the frame texts on failure.
Read<std::string> string_arg(const Json& args, std::string_view command, std::string_view key);
// An optional string argument (null and absent both give nothing).
Read<std::optional<std::string>> optional_string_arg(const Json& args, std::string_view command,
                                                     std::string_view key);

}  // namespace kelvora::json_args
