#pragma once
// Semantic versions (major.minor.patch[-pre][+build]).

#include <cstdint>
#include <string>
#include <string_view>

#include "kelvora/expected.hpp"

namespace kelvora::config {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre;    // without the leading "-"
  std::string build;  // without the leading "+"

  friend bool operator==(const SemVer&, const SemVer&) = default;
};

// Strict parse: numeric parts without leading zeros, identifiers of
// [0-9A-Za-z-], numeric pre-release identifiers without leading zeros.
Expected<SemVer, std::string> parse_semver(std::string_view text);

std::string to_string(const SemVer& v);

}  // namespace kelvora::config
