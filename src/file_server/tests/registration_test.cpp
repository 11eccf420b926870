#include <gtest/gtest.h>

#include <array>
#include <string>

#include "kelvora/file_server/token.hpp"
#include "server_fixture.hpp"

namespace kelvora::file_server::testing {
namespace {

TEST_F(FileServerTest, OnePathKeepsItsUrl) {
  const std::string prefix = "http://127.0.0.1:" + std::to_string(state_->port) + "/";
  std::string first = get_file_serve_url(*state_, "/data/a.laz");
  std::string again = get_file_serve_url(*state_, "/data/a.laz");
  std::string same_file_other_text = get_file_serve_url(*state_, "/data/./a.laz");
  std::string missing = get_file_serve_url(*state_, "/no/such/file.laz");

  EXPECT_EQ(first, again);
  // Paths are compared as text, not as files, so the "./" spelling of the same file gets a token
  // of its own.
  EXPECT_NE(first, same_file_other_text);
  EXPECT_NE(first, missing);
  for (const std::string& url : {first, same_file_other_text, missing}) {
    ASSERT_TRUE(url.starts_with(prefix)) << url;
    std::string token = url.substr(prefix.size());
    EXPECT_EQ(token.size(), 24u);
    EXPECT_EQ(token.find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << token;
    EXPECT_EQ(state_->files->path_of(token).value_or(""), url == first     ? "/data/a.laz"
                                                          : url == missing ? "/no/such/file.laz"
                                                                           : "/data/./a.laz");
  }
  // Three distinct texts make three entries; registering the first text again added none.
  EXPECT_EQ(state_->files->size(), 3u);
  EXPECT_EQ(get(missing.substr(prefix.size())).status_line, "HTTP/1.1 404 Not Found");
}

TEST_F(FileServerTest, StartUpStoresItsStateOnce) {
  EXPECT_NE(state_->port, 0);
  EXPECT_NE(state_->files, nullptr);
  EXPECT_FALSE(store_.set(FileServerState{}));  // the first one stays
  EXPECT_EQ(store_.get<FileServerState>(), state_);
}

// Drawing letters as byte % 26 would make "a" to "v" about 11% likelier than
// "w" to "z"; 240,000 letters show that far outside the bounds below.
TEST(GenerateToken, LettersAreUniform) {
  std::array<int, 26> counts{};
  constexpr int kTokens = 10'000;
  for (int i = 0; i < kTokens; ++i) {
    std::string token = generate_token();
    ASSERT_EQ(token.size(), kTokenLength);
    for (char c : token) {
      ASSERT_TRUE(c >= 'a' && c <= 'z') << token;
      ++counts[c - 'a'];
    }
  }
  const double expected = kTokens * 24.0 / 26.0;  // about 9,231; sigma about 94
  for (int letter = 0; letter < 26; ++letter) {
    // The allowed spread is 5% of about 9,231, roughly 461, which is close to 4.9 sigma on either
    // side.
    EXPECT_NEAR(counts[letter], expected, expected * 0.05) << static_cast<char>('a' + letter);
  }
}

}  // namespace
}  // namespace kelvora::file_server::testing
