/*
 * Checks build_app_config against the expected identity, window, bundle and permission settings,
 * and checks the embedded page against the files it was built from. Each embedded asset is
 * decompressed with Brotli and compared with its recorded size.
 */
#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app_config/app_config.hpp"

namespace kc = kelvora::config;
namespace fs = std::filesystem;

namespace {

// The output buffer is sized from plain_size. The decoder overwrites `size` with the bytes it
// produced, and the string is trimmed to that.
std::string decompress(const kc::EmbeddedAsset& a) {
  std::string out(a.plain_size, '\0');
  std::size_t size = out.size();
  auto r = BrotliDecoderDecompress(a.brotli.size(), a.brotli.data(), &size,
                                   reinterpret_cast<std::uint8_t*>(out.data()));
  EXPECT_EQ(r, BROTLI_DECODER_RESULT_SUCCESS);
  out.resize(size);
  return out;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream os;
  os << in.rdbuf();
  return os.str();
}

}  // namespace

TEST(AppConfig, IdentityAndWindow) {
  auto c = kc::build_app_config();
  EXPECT_EQ(c.identity.product_name, "Kelvora");
  // SemVer aggregate order is major, minor, patch, pre-release, build.
  EXPECT_EQ(c.identity.version, (kc::SemVer{0, 1, 0, "", ""}));
  EXPECT_EQ(c.identity.package_name, "kelvora-desktop");
  EXPECT_EQ(c.identity.package_description, "Kelvora Desktop Application");
  ASSERT_EQ(c.windows.size(), 1u);
  const auto& w = c.windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.title, "Kelvora");
  EXPECT_EQ(w.url, "index.html");
  EXPECT_EQ(std::pair(w.width, w.height), std::pair(800, 600));
  EXPECT_EQ(std::pair(w.min_width, w.min_height), std::pair(600, 500));
  EXPECT_TRUE(w.resizable && w.decorations && w.visible && w.native_drag_drop);
  EXPECT_FALSE(w.fullscreen || w.maximized || w.transparent || w.center || w.incognito);
  EXPECT_FALSE(c.content_security_policy.has_value());
  EXPECT_EQ(c.bundle.icons.front(), "icons/32x32.png");
  EXPECT_EQ(c.bundle.icons.size(), 5u);
#ifdef KELVORA_DEV_SERVER
  EXPECT_EQ(c.bundle.dev_url, "http://localhost:1420");
#else
  EXPECT_FALSE(c.bundle.dev_url.has_value());
#endif
}

TEST(AppConfig, PermissionListIsExactlyTheFourServices) {
  auto c = kc::build_app_config();
  // Exactly these five calls are allowed for the "main" window, and nothing else is.
  EXPECT_EQ(c.permissions.size(), 5u);
  for (const char* call : {"dialog.open", "event.listen", "event.unlisten", "window.start_dragging",
                           "window.toggle_maximize"}) {
    EXPECT_TRUE(c.is_permitted("main", call)) << call;
  }
  for (const char* call : {"window.set_size", "dialog.save", "fs.read_file", "event.emit"}) {
    EXPECT_FALSE(c.is_permitted("main", call)) << call;
  }
  // Permissions are per window label, so an unknown label gets nothing.
  EXPECT_FALSE(c.is_permitted("other", "dialog.open"));
}

TEST(AppConfig, EmbeddedPageMatchesTheBuiltFiles) {
  auto c = kc::build_app_config();
  const auto* page = c.find_asset("/index.html");
  ASSERT_NE(page, nullptr);
  // Picks the same source the embedding tool uses: the built index.html when the dist folder
  // exists, otherwise the placeholder page.
  fs::path dist = KELVORA_FRONTEND_DIST_DIR;
  fs::path source =
      fs::is_directory(dist) ? dist / "index.html" : fs::path(KELVORA_PLACEHOLDER_PAGE);
  EXPECT_EQ(decompress(*page), slurp(source));
  // The stored Brotli bytes must be smaller than the plain page.
  EXPECT_LT(page->brotli.size(), page->plain_size);

  // Exact keys only.
  EXPECT_EQ(c.find_asset("index.html"), nullptr);
  EXPECT_EQ(c.find_asset("/INDEX.HTML"), nullptr);
  EXPECT_EQ(c.find_asset("/index.html/"), nullptr);
  EXPECT_EQ(c.find_asset(""), nullptr);

  // Every stored file decompresses to its recorded size; one hash per script.
  std::size_t scripts = 0;
  for (const auto& a : c.assets) {
    EXPECT_EQ(decompress(a).size(), a.plain_size) << a.key;
    // Counts .js and .mjs keys, which must equal the number of script hashes.
    if (a.key.ends_with(".js") || a.key.ends_with(".mjs")) ++scripts;
  }
  EXPECT_EQ(c.script_hashes.size(), scripts);
  for (const auto& h : c.script_hashes) {
    EXPECT_TRUE(h.starts_with("'sha256-") && h.ends_with("'")) << h;
    // The prefix "'sha256-" is 8 characters, the base64 of the 32-byte digest is 44, and the
    // closing quote is 1.
    EXPECT_EQ(h.size(), 8u + 44u + 1u) << h;
  }
}

TEST(AppConfig, IconAndGlobalScripts) {
  auto c = kc::build_app_config();
  EXPECT_EQ(c.default_icon.width, 32);
  EXPECT_EQ(c.default_icon.height, 32);
  // 4096 bytes is 32 × 32 pixels × 4 RGBA bytes.
  EXPECT_EQ(c.default_icon.rgba.size(), 4096u);
  ASSERT_EQ(c.global_scripts.size(), 1u);
  EXPECT_NE(c.global_scripts[0].find("__KELVORA__"), std::string::npos);
}
