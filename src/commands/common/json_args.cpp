/*
 * Turns JSON argument values into typed results or into error texts. describe renders a value as a
 * type phrase with its content, and the invalid_* helpers wrap it into messages such as "invalid
 * type: integer `5`, expected a string". The read_* functions check a value's JSON type and range,
 * then return either the value or such a message. string_arg and optional_string_arg look a key up
 * in a command's arguments and prefix any error with the key and the command name.
 */
#include "kelvora/commands/json_args.hpp"

#include <cmath>
#include <cstdio>

#include "kelvora/float_text.hpp"

namespace kelvora::json_args {
namespace {

// Debug form of a text: quoted, with quotes, backslashes and control characters escaped.
std::string debug_string(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
          char buf[12];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
          out += buf;
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string float_with_point(double d) {
  std::string s = kelvora::display_float(d);
  // Adds ".0" to finite values whose display text has no point, so if display_float gives "2" the
  // text becomes "2.0". Non-finite values keep their text.
  if (std::isfinite(d) && s.find('.') == std::string::npos) s += ".0";
  return s;
}

}  // namespace

std::string describe(const Json& v) {
  // Each JSON type maps to a fixed phrase, and scalars also show their value. For example, -1
  // gives "integer `-1`" and "x" gives "string \"x\"", while arrays and objects show only
  // "sequence" or "map".
  switch (v.type()) {
    case Json::value_t::null:
      return "null";
    case Json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case Json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case Json::value_t::number_float:
      return "floating point `" + float_with_point(v.get<double>()) + "`";
    case Json::value_t::string:
      return "string " + debug_string(v.get<std::string>());
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "value";
  }
}

std::string invalid_type(const Json& v, std::string_view expected) {
  return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

std::string invalid_value(const Json& v, std::string_view expected) {
  return "invalid value: " + describe(v) + ", expected " + std::string(expected);
}

std::string invalid_length(size_t n, std::string_view expected) {
  return "invalid length " + std::to_string(n) + ", expected " + std::string(expected);
}

std::string missing_field(std::string_view name) {
  return "missing field `" + std::string(name) + "`";
}

std::string invalid_args(std::string_view key, std::string_view command, std::string_view message) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) +
         "`: " + std::string(message);
}

std::string missing_required_key(std::string_view command, std::string_view key) {
  return "command " + std::string(command) + " missing required key " + std::string(key);
}

// Only a JSON string passes and numbers are not converted, so 5 gives "invalid type: integer `5`,
// expected a string".
Read<std::string> read_string(const Json& v) {
  if (!v.is_string()) return unexpected(invalid_type(v, "a string"));
  return v.get<std::string>();
}

// JSON null reads as an empty optional; anything else must be a string.
Read<std::optional<std::string>> read_optional_string(const Json& v) {
  if (v.is_null()) return std::optional<std::string>{};
  auto s = read_string(v);
  if (!s) return unexpected(s.error());
  return std::optional<std::string>(std::move(*s));
}

// Accepts whole numbers from 0 to 65535 in either integer representation. Negatives arrive as
// signed integers and fail the range check, so -1 gives an invalid value. 1.5 gives an invalid
// type, because floats are never accepted.
Read<std::optional<uint16_t>> read_optional_u16(const Json& v) {
  if (v.is_null()) return std::optional<uint16_t>{};
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > 65535) return unexpected(invalid_value(v, "u16"));
    return std::optional<uint16_t>(static_cast<uint16_t>(v.get<uint64_t>()));
  }
  if (v.is_number_integer()) {
    const int64_t i = v.get<int64_t>();
    if (i < 0 || i > 65535) return unexpected(invalid_value(v, "u16"));
    return std::optional<uint16_t>(static_cast<uint16_t>(i));
  }
  return unexpected(invalid_type(v, "u16"));
}

Read<uint16_t> read_u16(const Json& v) {
  // Null is rejected here because read_optional_u16 would accept it as absent.
  if (v.is_null()) return unexpected(invalid_type(v, "u16"));
  auto r = read_optional_u16(v);
  if (!r) return unexpected(r.error());
  return **r;
}

Read<uint8_t> read_u8(const Json& v) {
  if (v.is_number_unsigned() || v.is_number_integer()) {
    // An unsigned value above 255 is replaced by 256, so it fails the range check without first
    // being converted to int64. The message still shows the original value through describe(v).
    const int64_t i = v.is_number_unsigned() && v.get<uint64_t>() > 255 ? 256 : v.get<int64_t>();
    if (i < 0 || i > 255) return unexpected(invalid_value(v, "u8"));
    return static_cast<uint8_t>(i);
  }
  return unexpected(invalid_type(v, "u8"));
}

Read<double> read_f64(const Json& v) {
  // Integers are accepted too and converted to double.
  if (v.is_number()) return v.get<double>();
  return unexpected(invalid_type(v, "f64"));
}

Read<std::string> string_arg(const Json& args, std::string_view command, std::string_view key) {
  // Non-object args are treated as lacking every key, so they report the missing-key error.
  const auto it = args.is_object() ? args.find(key) : args.end();
  if (it == args.end()) {
    // The message nests two texts, e.g. "invalid args `inputPath` for command `convert_file`:
    // command convert_file missing required key inputPath".
    return unexpected(invalid_args(key, command, missing_required_key(command, key)));
  }
  auto s = read_string(*it);
  if (!s) return unexpected(invalid_args(key, command, s.error()));
  return s;
}

Read<std::optional<std::string>> optional_string_arg(const Json& args, std::string_view command,
                                                     std::string_view key) {
  const auto it = args.is_object() ? args.find(key) : args.end();
  // An absent key and an explicit null both yield an empty optional; only a present, non-null,
  // non-string value is an error.
  if (it == args.end()) return std::optional<std::string>{};
  auto s = read_optional_string(*it);
  if (!s) return unexpected(invalid_args(key, command, s.error()));
  return s;
}

}  // namespace kelvora::json_args
