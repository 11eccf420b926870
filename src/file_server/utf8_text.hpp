#pragma once
// The bits of Unicode text handling that request parsing needs.

#include <string_view>
#include <vector>

namespace kelvora::file_server {

bool is_valid_utf8(std::string_view text);

// Pieces of valid UTF-8 `text` between runs of Unicode white space.
std::vector<std::string_view> split_whitespace(std::string_view text);

// Valid UTF-8 `text` without Unicode white space at either end.
std::string_view trim_whitespace(std::string_view text);

}  // namespace kelvora::file_server
