/*
 * Checks that parse_semver accepts valid versions, matches their fields and round-trips through
 * to_string, and rejects malformed ones.
 */
#include <gtest/gtest.h>

#include "app_config/semver.hpp"

using kelvora::config::parse_semver;
using kelvora::config::SemVer;

TEST(SemVer, ParsesValidVersions) {
  struct Case {
    const char* text;
    SemVer want;
  } cases[] = {
      {"0.1.0", {0, 1, 0, "", ""}},
      {"1.2.3-alpha.1+build.5", {1, 2, 3, "alpha.1", "build.5"}},
      {"10.20.30+001", {10, 20, 30, "", "001"}},
      {"18446744073709551615.0.0", {18446744073709551615ull, 0, 0, "", ""}},
  };
  for (const auto& c : cases) {
    auto v = parse_semver(c.text);
    ASSERT_TRUE(v) << c.text << ": " << v.error();
    EXPECT_EQ(*v, c.want) << c.text;
    // Formatting the parsed value must give back the input text exactly.
    EXPECT_EQ(to_string(*v), c.text);
  }
}

TEST(SemVer, RejectsMalformedVersions) {
  for (const char* text :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3+", "1.2.3-a..b",
        "18446744073709551616.0.0", "v1.2.3", "1.2.3-a_b"}) {
    EXPECT_FALSE(parse_semver(text)) << text;
  }
}
