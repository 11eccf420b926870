#pragma once
// Implemented by the table that embed_assets generates at build time.

#include <span>
#include <string_view>

#include "app_config/embedded_assets.hpp"

namespace kelvora::config {

std::span<const EmbeddedAsset> generated_assets();
std::span<const std::string_view> generated_script_hashes();
std::span<const unsigned char> generated_window_icon();

// The page's script interface, injected by the shell at document start.
std::string_view bridge_script();

}  // namespace kelvora::config
