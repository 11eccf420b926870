#pragma once
// The page files compiled into the program, brotli-compressed, keyed by "/" + path.

#include <cstddef>
#include <span>
#include <string_view>

namespace kelvora::config {

struct EmbeddedAsset {
  std::string_view key;                   // "/index.html"
  std::span<const unsigned char> brotli;  // stored bytes
  std::size_t plain_size = 0;             // bytes after decompression
};

// The table made at build time, sorted by key.
std::span<const EmbeddedAsset> embedded_assets();

// Exact, case-sensitive key lookup; nullptr when the key is not stored.
const EmbeddedAsset* find_embedded_asset(std::string_view key);

}  // namespace kelvora::config
