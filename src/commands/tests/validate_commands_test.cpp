/*
 * Runs both validation commands on JSON argument objects and compares answers and error texts
 * exactly. The cases are a known EPSG code, a missing, null or out-of-range code, a path that does
 * not exist, and a path of the wrong type.
 */
#include <gtest/gtest.h>

#include "kelvora/commands/validate_commands.hpp"

namespace {

using nlohmann::json;

TEST(ValidateCommands, ArgumentsAndAnswers) {
  EXPECT_EQ(*kelvora::validate_epsg_command(json{{"code", 5703}}),
            R"({"valid":true,"code":5703,"name":"NAVD88 height"})");
  // A key that is present but holds null is a type error, not a missing key.
  const std::pair<json, const char*> errors[] = {
      {json::object(),
       "invalid args `code` for command `validate_epsg`: command validate_epsg missing required "
       "key code"},
      {json{{"code", nullptr}},
       "invalid args `code` for command `validate_epsg`: invalid type: null, expected u16"},
      {json{{"code", 70000}},
       "invalid args `code` for command `validate_epsg`: invalid value: integer `70000`, expected "
       "u16"},
  };
  for (const auto& [args, text] : errors)
    EXPECT_EQ(kelvora::validate_epsg_command(args).error(), text);
  EXPECT_EQ(kelvora::validate_file_command(json{{"path", "/no/file.las"}}).error(),
            "File not found: /no/file.las");
  EXPECT_EQ(
      kelvora::validate_file_command(json{{"path", 1}}).error(),
      "invalid args `path` for command `validate_file`: invalid type: integer `1`, expected a "
      "string");
}

}  // namespace
