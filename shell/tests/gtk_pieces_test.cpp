/*
 * Tests two GTK-side helpers: a file filter built from case_insensitive_glob patterns, and
 * local_paths_of_uris.
 */
#include <gtest/gtest.h>

#include "gtk_app.hpp"

namespace ks = kelvora::shell;

// The dialog's filter patterns must match the extensions in any letter case.
TEST(DialogFilter, MatchesExtensionsInAnyCase) {
  GtkFileFilter* filter = gtk_file_filter_new();
  // Sinks the filter's floating reference so the final unref frees it.
  g_object_ref_sink(filter);
  for (const char* ext : {"laz", "las"}) {
    gtk_file_filter_add_pattern(filter, ks::case_insensitive_glob(ext).c_str());
  }
  // A name is shown only when it ends in .las or .laz in any case; "las" alone lacks the dot, and
  // "g.copc.laz" passes because the star spans the inner dot.
  struct Case {
    const char* name;
    bool shown;
  } cases[] = {{"a.las", true},  {"B.LAS", true}, {"c.Laz", true},      {"d.lAs", true},
               {"e.txt", false}, {"las", false},  {"f.las.txt", false}, {"g.copc.laz", true}};
  for (const auto& c : cases) {
    GtkFileFilterInfo info{};
    info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
    info.display_name = c.name;
    EXPECT_EQ(static_cast<bool>(gtk_file_filter_filter(filter, &info)), c.shown) << c.name;
  }
  g_object_unref(filter);
}

TEST(FileDrops, LocalPathsOfDroppedUris) {
  const char* uris[] = {"file:///data/a%20b.las", "https://example.com/x.las", "file:///c.LAZ",
                        "not a uri", nullptr};
  auto paths = ks::local_paths_of_uris(const_cast<char**>(uris));
  EXPECT_EQ(paths, (std::vector<std::string>{"/data/a b.las", "/c.LAZ"}));
}
