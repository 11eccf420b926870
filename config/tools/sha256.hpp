#pragma once
// Standard Base64 and the page's script hashes.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kelvora::config {

std::string base64(std::span<const std::uint8_t> data);

// "'sha256-<base64 digest>'", the content-security-policy source form.
std::string csp_sha256_source(std::span<const std::uint8_t> data);

}  // namespace kelvora::config
