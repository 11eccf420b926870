#pragma once
// SHA-256 (FIPS 180-4) and standard Base64, for the script hashes of the page.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace kelvora::config {

std::array<std::uint8_t, 32> sha256(std::span<const std::uint8_t> data);

std::string base64(std::span<const std::uint8_t> data);

// "'sha256-<base64 digest>'", the content-security-policy source form.
std::string csp_sha256_source(std::span<const std::uint8_t> data);

}  // namespace kelvora::config
