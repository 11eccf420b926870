/*
 * Checks how the cancel registry keys its flags, its broken state and its cached lookups. It also
 * checks that the conversion and classification registries are separate instances, and that each
 * reporter emits only its own event kind and reads only its own registry.
 */
#include <gtest/gtest.h>

#include <atomic>

#include "kelvora/commands/cancel_registry.hpp"
#include "kelvora/commands/reporters.hpp"
#include "kelvora/recording_app_handle.hpp"

namespace {

TEST(CancelRegistry, FlagsAreKeyedByExactPath) {
  kelvora::CancelRegistry r;
  EXPECT_FALSE(r.lookup("/data/a.las"));
  ASSERT_TRUE(r.set_flag("/data/a.las", true));
  EXPECT_TRUE(r.lookup("/data/a.las"));
  // Paths are compared as text, with no normalization.
  EXPECT_FALSE(r.lookup("/data//a.las"));
  ASSERT_TRUE(r.set_flag("/data/a.las", false));  // a run starting overwrites a cancel
  EXPECT_FALSE(r.lookup("/data/a.las"));
  r.remove_flag("/data/a.las");
  // Removing a path that was never set does nothing.
  r.remove_flag("/never");
  EXPECT_FALSE(r.lookup("/data/a.las"));
}

TEST(CancelRegistry, BrokenRegistryReadsNotCancelledAndRefusesSets) {
  kelvora::CancelRegistry r;
  ASSERT_TRUE(r.set_flag("p", true));
  r.mark_broken();
  EXPECT_FALSE(r.lookup("p"));
  EXPECT_FALSE(r.set_flag("p", true));
  // Removal is ignored once broken, and the broken state persists.
  r.remove_flag("p");
  EXPECT_TRUE(r.broken());
}

// Each cached lookup must follow any set, remove or mark_broken made since its cache was written.
// A second cache used for another path gets its own answer.
TEST(CancelRegistry, CachedLookupsFollowEveryChange) {
  kelvora::CancelRegistry r;
  std::atomic<uint64_t> a{kelvora::CancelRegistry::kNoLookup};
  std::atomic<uint64_t> b{kelvora::CancelRegistry::kNoLookup};
  EXPECT_FALSE(r.lookup("a", a));
  EXPECT_FALSE(r.lookup("a", a));
  ASSERT_TRUE(r.set_flag("a", true));
  EXPECT_TRUE(r.lookup("a", a));
  EXPECT_TRUE(r.lookup("a", a));
  EXPECT_FALSE(r.lookup("b", b));
  ASSERT_TRUE(r.set_flag("a", false));
  EXPECT_FALSE(r.lookup("a", a));
  ASSERT_TRUE(r.set_flag("a", true));
  r.remove_flag("a");
  EXPECT_FALSE(r.lookup("a", a));
  ASSERT_TRUE(r.set_flag("b", true));
  EXPECT_TRUE(r.lookup("b", b));
  // After mark_broken, even a true flag reads false through the cache.
  r.mark_broken();
  EXPECT_FALSE(r.lookup("b", b));
}

// These registries are process-wide and shared across tests, so each path set here is removed at
// the end.
TEST(CancelRegistry, ProcessRegistriesAreSeparate) {
  EXPECT_FALSE(kelvora::is_conversion_cancelled("/never/used"));
  ASSERT_TRUE(kelvora::classification_cancel_flags().set_flag("/x.copc.laz", true));
  EXPECT_TRUE(kelvora::is_classification_cancelled("/x.copc.laz"));
  EXPECT_FALSE(kelvora::is_conversion_cancelled("/x.copc.laz"));
  kelvora::classification_cancel_flags().remove_flag("/x.copc.laz");
}

TEST(Reporters, EachSendsOnlyItsOwnKind) {
  auto app = std::make_shared<kelvora::RecordingAppHandle>();
  kelvora::ConversionReporter conv(app, "/in.las");
  kelvora::ClassificationReporter cls(app, "/in.copc.laz");
  // Calls for the other kind of progress are expected to send nothing.
  conv.report_classification({"/in.las", 1, "classifying", std::nullopt});
  cls.report_conversion({"/in.las", 1, 2, 3, "reading", std::nullopt});
  EXPECT_TRUE(app->events().empty());
  conv.report_conversion({"/in.las", 2, 5, 10, "reading", std::nullopt});
  cls.report_classification({"/in.copc.laz", 25, "classifying", "m"});
  auto events = app->events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "conversion-progress");
  EXPECT_EQ(events[1].name, "classification-progress");
  // Classification progress serializes file, percent, status and message in that order.
  EXPECT_EQ(events[1].payload,
            R"({"file":"/in.copc.laz","percent":25,"status":"classifying","message":"m"})");

  // conv reads through its cached lookup, so these checks also show the cache picking up the set
  // and the remove.
  EXPECT_FALSE(conv.is_cancelled());
  kelvora::conversion_cancel_flags().set_flag("/in.las", true);
  EXPECT_TRUE(conv.is_cancelled());
  EXPECT_FALSE(cls.is_cancelled());
  kelvora::conversion_cancel_flags().remove_flag("/in.las");
  EXPECT_FALSE(conv.is_cancelled());
}

}  // namespace
