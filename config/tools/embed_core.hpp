#pragma once
// The build-time embedding of the page files: collect, compress, hash, and
// render the read-only table the program is compiled with.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvora/expected.hpp"

namespace kelvora::config {

struct SourceFile {
  std::string key;  // "/" + path from the distribution root, "/" separated
  std::vector<std::uint8_t> plain;
};

// Every regular file under `root`, sorted by key.
Expected<std::vector<SourceFile>, std::string> collect_files(const std::filesystem::path& root);

std::vector<std::uint8_t> brotli_compress(const std::vector<std::uint8_t>& plain);

// Script modules are the files whose hashes a content-security-policy would name.
bool is_script_module(const std::string& key);

// The C++ source of the table: generated_assets(), generated_script_hashes()
// and generated_window_icon().
std::string render_table(const std::vector<SourceFile>& files,
                         const std::vector<std::uint8_t>& window_icon_rgba);

Expected<std::vector<std::uint8_t>, std::string> read_file_bytes(const std::filesystem::path& p);

}  // namespace kelvora::config
