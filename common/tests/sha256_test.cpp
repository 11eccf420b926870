/*
 * Tests the one-shot sha256 against fixed digests. It then checks that feeding the same 1000 bytes
 * through Sha256::update in pieces gives the hex of the one-shot call.
 */
#include "kelvora/sha256.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

std::vector<std::uint8_t> bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

std::string hex(std::span<const std::uint8_t> d) {
  static constexpr char k[] = "0123456789abcdef";
  std::string s;
  // Writes the high nibble, then the low one, so 0x0f gives "0f".
  for (auto b : d) s += {k[b >> 4], k[b & 15]};
  return s;
}

}  // namespace

TEST(Sha256, KnownDigests) {
  struct Case {
    std::string input;
    const char* digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes: two tail blocks
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    auto b = bytes(c.input);
    // On failure it prints the input length, since the million-byte input is too long to show.
    EXPECT_EQ(hex(kelvora::sha256(b)), c.digest) << c.input.size();
  }
}

// Pieces of every size give the digest of the whole.
TEST(Sha256, PiecesHashAsTheWhole) {
  std::vector<std::uint8_t> data(1000);
  // i * 7 wraps modulo 256, so the bytes differ along the buffer and a piece placed wrongly
  // changes the digest.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);
  const std::string whole = hex(kelvora::sha256(data));
  // Sizes around 64 cover a partly filled block, an exact block and a piece crossing a block
  // boundary.
  for (size_t piece : {1, 3, 63, 64, 65, 200}) {
    kelvora::Sha256 hasher;
    for (size_t at = 0; at < data.size(); at += piece) {
      // 1000 is not a multiple of most of these sizes, so std::min cuts the last piece short.
      hasher.update(data.data() + at, std::min(piece, data.size() - at));
    }
    EXPECT_EQ(hasher.hex(), whole) << piece;
  }
}
