/*
 * Checks the json_args helpers against exact texts. describe renders each JSON value kind the way
 * error messages quote it. The u16 and string readers turn wrong input into "invalid value" or
 * "invalid type" texts. The argument helpers wrap those texts with the key and the command name.
 */
#include <gtest/gtest.h>

#include "kelvora/commands/json_args.hpp"

namespace {

using kelvora::json_args::Json;

TEST(JsonArgs, DescribesValuesLikeTheReader) {
  const std::pair<const char*, const char*> cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"5", "integer `5`"},
      {"-3", "integer `-3`"},
      {"1.5", "floating point `1.5`"},
      {"2.0", "floating point `2.0`"},
      {R"("a\"b")", R"(string "a\"b")"},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& [json, text] : cases) {
    EXPECT_EQ(kelvora::json_args::describe(Json::parse(json)), text) << json;
  }
}

TEST(JsonArgs, U16AndStringReaders) {
  using kelvora::json_args::read_optional_u16;
  EXPECT_EQ(*read_optional_u16(Json::parse("65535")), 65535);
  EXPECT_FALSE(read_optional_u16(Json::parse("null"))->has_value());
  // 65536 and -1 are integers outside the u16 range, so they give "invalid value"; 1.5 is the
  // wrong kind and gives "invalid type".
  EXPECT_EQ(read_optional_u16(Json::parse("65536")).error(),
            "invalid value: integer `65536`, expected u16");
  EXPECT_EQ(read_optional_u16(Json::parse("-1")).error(),
            "invalid value: integer `-1`, expected u16");
  EXPECT_EQ(read_optional_u16(Json::parse("1.5")).error(),
            "invalid type: floating point `1.5`, expected u16");
  EXPECT_EQ(kelvora::json_args::read_string(Json::parse("7")).error(),
            "invalid type: integer `7`, expected a string");
}

TEST(JsonArgs, ArgumentFrames) {
  auto args = Json::parse(R"({"inputPath": 3})");
  EXPECT_EQ(kelvora::json_args::string_arg(args, "convert_file", "inputPath").error(),
            "invalid args `inputPath` for command `convert_file`: invalid type: integer `3`, "
            "expected a string");
  // A missing key is reported inside the same "invalid args" frame as a wrong type.
  EXPECT_EQ(kelvora::json_args::string_arg(Json::object(), "convert_file", "inputPath").error(),
            "invalid args `inputPath` for command `convert_file`: command convert_file missing "
            "required key inputPath");
  // A missing optional key is not an error but an empty value.
  EXPECT_FALSE(kelvora::json_args::optional_string_arg(Json::object(), "convert_file", "outputPath")
                   ->has_value());
}

}  // namespace
