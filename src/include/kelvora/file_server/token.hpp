#pragma once

#include <cstddef>
#include <string>

namespace kelvora::file_server {

inline constexpr std::size_t kTokenLength = 24;

// 24 letters "a" to "z", uniform, from the operating system's cryptographic
// random source.
std::string generate_token();

}  // namespace kelvora::file_server
