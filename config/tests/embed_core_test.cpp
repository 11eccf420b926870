/*
 * Tests the build-time embedding helpers: base64 padding and the hash source form, file collection
 * into sorted keys, a Brotli round trip, script detection and the rendered table.
 */
#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "embed_core.hpp"
#include "sha256.hpp"

namespace kc = kelvora::config;
namespace fs = std::filesystem;

namespace {

// Copies a string's characters into the byte vector the helpers take.
std::vector<std::uint8_t> bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

}  // namespace

// One leftover byte gives two '=' and two leftover bytes give one; empty input gives empty output.
TEST(Sha256, CspSourceForm) {
  EXPECT_EQ(kc::base64(bytes("")), "");
  EXPECT_EQ(kc::base64(bytes("f")), "Zg==");
  EXPECT_EQ(kc::base64(bytes("fo")), "Zm8=");
  EXPECT_EQ(kc::base64(bytes("foo")), "Zm9v");
  EXPECT_EQ(kc::csp_sha256_source(bytes("abc")),
            "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
}

TEST(EmbedCore, CollectsKeysCompressesAndHashesScripts) {
  // The directory is named per process id so parallel runs do not collide. remove_all first clears
  // any leftovers.
  fs::path root = fs::temp_directory_path() / ("kelvora-embed-" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "assets");
  std::ofstream(root / "index.html") << "<!doctype html><p>hi</p>";
  std::ofstream(root / "assets" / "index-x.js") << "console.log(1)";
  std::ofstream(root / "assets" / "index-x.css") << "p{color:red}";

  auto files = kc::collect_files(root);
  ASSERT_TRUE(files) << files.error();
  std::vector<std::string> keys;
  for (const auto& f : *files) keys.push_back(f.key);
  // Keys start with "/" and are sorted, so "/assets/..." comes before "/index.html".
  EXPECT_EQ(keys,
            (std::vector<std::string>{"/assets/index-x.css", "/assets/index-x.js", "/index.html"}));

  // Index 2 is "/index.html" in the sorted order checked above.
  auto plain = (*files)[2].plain;
  auto packed = kc::brotli_compress(plain);
  std::vector<std::uint8_t> back(plain.size());
  std::size_t size = back.size();
  ASSERT_EQ(BrotliDecoderDecompress(packed.size(), packed.data(), &size, back.data()),
            BROTLI_DECODER_RESULT_SUCCESS);
  EXPECT_EQ(back, plain);

  EXPECT_TRUE(kc::is_script_module("/assets/index-x.js"));
  EXPECT_FALSE(kc::is_script_module("/assets/index-x.css"));
  // A zeroed 4096-byte vector stands as the 32x32 RGBA icon.
  std::string table = kc::render_table(*files, std::vector<std::uint8_t>(4096));
  EXPECT_NE(table.find(kc::csp_sha256_source(bytes("console.log(1)"))), std::string::npos);
  EXPECT_NE(table.find("\"/assets/index-x.js\""), std::string::npos);
  fs::remove_all(root);

  // Once the root is gone, collect_files returns an error.
  EXPECT_FALSE(kc::collect_files(root));
}
