/*
 * Tests the page-service helpers against the app's real built configuration, so the expected
 * assets, content types and permissions follow that configuration: window "main" may call
 * dialog.open, event.listen, event.unlisten, window.start_dragging and window.toggle_maximize, and
 * none of the other service calls in the cases.
 */
#include <gtest/gtest.h>

#include "shell/page_services.hpp"

namespace ks = kelvora::shell;
using ks::Json;

namespace {
const kelvora::config::AppConfig& config() {
  // Built once on first use and shared by all tests.
  static const auto c = kelvora::config::build_app_config();
  return c;
}
// The service names route_call is told about; "fs" is not among them, so "fs.read_file" comes out
// as not found rather than refused.
const std::set<std::string, std::less<>> kServices = {"event", "window", "dialog", "app", "menu"};
}  // namespace

TEST(AssetRequests, ServesTheEmbeddedPageAndRefusesTheRest) {
  auto page = ks::answer_asset_request(config(), "/index.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html");
  // A body of exactly the recorded size shows the whole file was decompressed.
  EXPECT_EQ(page.body.size(), config().find_asset("/index.html")->plain_size);
  EXPECT_NE(page.body.find("<html"), std::string::npos);

  // Lookup is exact and case sensitive: "/" is not mapped to the index, a path without its leading
  // slash fails, and so does an extra segment after a file.
  for (const char* missing : {"/", "", "index.html", "/INDEX.html", "/nope.js", "/index.html/x"}) {
    auto a = ks::answer_asset_request(config(), missing);
    EXPECT_EQ(a.status, 404) << missing;
    EXPECT_EQ(a.body, "Not Found");
  }
}

TEST(AssetRequests, ContentTypeByExtension) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {{"/index.html", "text/html"},
               {"/assets/index-IeTQn8wx.js", "text/javascript"},
               {"/assets/index-n2EzUzCU.css", "text/css"},
               {"/favicon.ico", "image/vnd.microsoft.icon"},
               {"/logo.SVG", "image/svg+xml"},
               {"/font.woff2", "font/woff2"},
               {"/data.bin", "application/octet-stream"},
               {"/dir.v2/noext", "application/octet-stream"},
               {"/noext", "application/octet-stream"}};
  for (const auto& c : cases) EXPECT_EQ(ks::content_type_for(c.path), c.type) << c.path;
}

TEST(CallRouting, PermissionListDecidesShellCalls) {
  struct Case {
    const char* cmd;
    ks::Route route;
  } cases[] = {
      {"convert_file", ks::Route::kAppCommand},
      {"Convert_File", ks::Route::kAppCommand},  // the dispatcher declines it later
      {"get_file_serve_url", ks::Route::kAppCommand},
      {"window", ks::Route::kAppCommand},  // no dot: never a service call
      {"dialog.open", ks::Route::kShellService},
      {"event.listen", ks::Route::kShellService},
      {"event.unlisten", ks::Route::kShellService},
      {"window.start_dragging", ks::Route::kShellService},
      {"window.toggle_maximize", ks::Route::kShellService},
      {"window.set_size", ks::Route::kRefused},
      {"window.close", ks::Route::kRefused},
      {"dialog.save", ks::Route::kRefused},
      {"event.emit", ks::Route::kRefused},
      {"menu.new", ks::Route::kRefused},
      {"window.", ks::Route::kRefused},
      {"window.set_size.x", ks::Route::kRefused},
      {"window.start_dragging.x", ks::Route::kRefused},
      {"Window.start_dragging", ks::Route::kNotFound},
      {"Dialog.open", ks::Route::kNotFound},
      {".open", ks::Route::kNotFound},
      {"fs.read_file", ks::Route::kNotFound},
      {"convert_file.open", ks::Route::kNotFound},
  };
  for (const auto& c : cases) {
    // Every case is asked for window "main".
    EXPECT_EQ(ks::route_call(config(), "main", c.cmd, kServices), c.route) << c.cmd;
  }
  // A window the list does not name gets nothing.
  EXPECT_EQ(ks::route_call(config(), "other", "dialog.open", kServices), ks::Route::kRefused);
  EXPECT_EQ(ks::not_found_message("fs.read_file"), "unknown command: fs.read_file");
  EXPECT_EQ(ks::not_allowed_message("window.set_size"), "the page may not call window.set_size");
}

TEST(NavigationLock, OnlyOurSchemeAndBlank) {
  struct Case {
    const char* uri;
    bool allowed;
  } cases[] = {
      {"kelvora://localhost/index.html", true},
      {"kelvora://localhost", true},
      {"about:blank", true},
      {"kelvora://localhost.evil.com/", false},
      {"kelvora://other/index.html", false},
      {"file:///data/a.las", false},
      {"https://example.com/", false},
      {"http://localhost:1420/", false},
      {"about:srcdoc", false},
      {"", false},
  };
  // Without a dev URL only the page origin and about:blank pass; a local development server is
  // refused like any other site.
  for (const auto& c : cases)
    EXPECT_EQ(ks::navigation_allowed(c.uri, std::nullopt), c.allowed) << c.uri;
  // With a dev URL, paths under it pass and a trailing slash on either side does not matter, but a
  // longer port does not.
  EXPECT_TRUE(
      ks::navigation_allowed("http://localhost:1420/src/main.tsx", "http://localhost:1420"));
  EXPECT_TRUE(ks::navigation_allowed("http://localhost:1420", "http://localhost:1420/"));
  EXPECT_FALSE(ks::navigation_allowed("http://localhost:14200/", "http://localhost:1420"));
}

TEST(OpenDialog, OptionsFiltersAndAnswers) {
  auto o = ks::parse_open_dialog_options(Json::parse(
      R"({"options":{"multiple":true,"filters":[{"name":"Point Cloud","extensions":["laz","las"]}]}})"));
  ASSERT_TRUE(o) << o.error();
  EXPECT_TRUE(o->multiple);
  ASSERT_EQ(o->filters.size(), 1u);
  EXPECT_EQ(o->filters[0].name, "Point Cloud");
  EXPECT_EQ(o->filters[0].extensions, (std::vector<std::string>{"laz", "las"}));

  // Arguments without an options key give the defaults rather than an error.
  auto none = ks::parse_open_dialog_options(Json::object());
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->multiple);
  EXPECT_TRUE(none->filters.empty());
  // A non-boolean flag and a filter with no extensions list are both errors.
  EXPECT_FALSE(ks::parse_open_dialog_options(Json::parse(R"({"options":{"multiple":"yes"}})")));
  EXPECT_FALSE(
      ks::parse_open_dialog_options(Json::parse(R"({"options":{"filters":[{"name":"x"}]}})")));

  // Letters are bracketed in both cases, the inner dot of "copc.laz" stays literal, and the star
  // in "x2*" is bracketed so it matches only a star.
  EXPECT_EQ(ks::case_insensitive_glob("las"), "*.[lL][aA][sS]");
  EXPECT_EQ(ks::case_insensitive_glob("copc.laz"), "*.[cC][oO][pP][cC].[lL][aA][zZ]");
  EXPECT_EQ(ks::case_insensitive_glob("x2*"), "*.[xX]2[*]");

  // Empty paths give null, single mode gives one string, multiple mode a list.
  EXPECT_EQ(ks::open_dialog_answer({}, true), Json(nullptr));
  EXPECT_EQ(ks::open_dialog_answer({"/a.las"}, false), Json("/a.las"));
  EXPECT_EQ(ks::open_dialog_answer({"/a.las", "/b.LAZ"}, true),
            Json::parse(R"(["/a.las","/b.LAZ"])"));
}
