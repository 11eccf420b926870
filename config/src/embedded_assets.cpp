/*
 * Looks up the build-generated asset table, which find_embedded_asset binary-searches by exact
 * key.
 */
#include "app_config/embedded_assets.hpp"

#include <algorithm>

#include "generated_assets.hpp"

namespace kelvora::config {

std::span<const EmbeddedAsset> embedded_assets() {
  return generated_assets();
}

const EmbeddedAsset* find_embedded_asset(std::string_view key) {
  auto table = generated_assets();
  // lower_bound needs the generated table sorted ascending by key; only an exact key match is
  // returned, otherwise nullptr.
  auto it = std::lower_bound(table.begin(), table.end(), key,
                             [](const EmbeddedAsset& a, std::string_view k) { return a.key < k; });
  return it != table.end() && it->key == key ? &*it : nullptr;
}

}  // namespace kelvora::config
