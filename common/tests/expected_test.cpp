/*
 * Checks that Expected carries a move-only value or a string error, and that the void form
 * succeeds by default and fails when built from unexpected.
 */
#include "kelvora/expected.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

kelvora::Expected<std::unique_ptr<int>, std::string> make(bool ok) {
  if (!ok) return kelvora::unexpected(std::string("nope"));
  return std::make_unique<int>(7);
}

TEST(Expected, CarriesValueOrError) {
  auto good = make(true);
  ASSERT_TRUE(good);
  EXPECT_EQ(**good, 7);
  auto bad = make(false);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "nope");

  kelvora::Expected<void, int> v;
  EXPECT_TRUE(v);
  kelvora::Expected<void, int> e = kelvora::unexpected(3);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), 3);
}

}  // namespace
