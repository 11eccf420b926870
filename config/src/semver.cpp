/*
 * Parses semantic-version text into a SemVer and formats it back. Build metadata after the first
 * '+' is split off first, then a pre-release after the first '-', and each is checked as
 * dot-separated identifiers. The rest must be exactly three dot-separated decimal numbers that fit
 * in 64 bits. to_string rebuilds the text, so valid input round-trips.
 */
#include "app_config/semver.hpp"

#include <charconv>

namespace kelvora::config {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && s.find_first_not_of("0123456789") == std::string_view::npos;
}

// Rejects empty or non-digit text, then any leading zero except the lone "0". from_chars reports
// values past 2^64-1, for example "18446744073709551616".
Expected<std::uint64_t, std::string> parse_number(std::string_view s, std::string_view what) {
  if (!is_digits(s)) return unexpected("invalid " + std::string(what) + " version number");
  if (s.size() > 1 && s[0] == '0') {
    return unexpected("invalid leading zero in " + std::string(what) + " version number");
  }
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) {
    return unexpected("value of " + std::string(what) + " version number exceeds u64");
  }
  return v;
}

// Dot-separated identifiers of [0-9A-Za-z-]; numeric ones without leading zeros
// where `numeric_rule` asks for it (pre-release, not build metadata).
bool valid_identifiers(std::string_view s, bool numeric_rule) {
  // Checks one identifier per pass and stops at the last dot-free piece. An empty piece fails,
  // whether from an empty string, "a..b" or a trailing dot.
  while (true) {
    auto dot = s.find('.');
    std::string_view id = s.substr(0, dot);
    if (id.empty()) return false;
    if (id.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz-") !=
        std::string_view::npos) {
      return false;
    }
    if (numeric_rule && is_digits(id) && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    s.remove_prefix(dot + 1);
  }
}

}  // namespace

Expected<SemVer, std::string> parse_semver(std::string_view text) {
  SemVer v;
  std::string_view core = text;
  // '+' is split off before '-' so that a dash inside build metadata stays there: "1.0.0+a-b" has
  // build "a-b" and no pre-release.
  if (auto plus = core.find('+'); plus != std::string_view::npos) {
    v.build = std::string(core.substr(plus + 1));
    if (!valid_identifiers(v.build, false))
      return unexpected(std::string("invalid build metadata"));
    core = core.substr(0, plus);
  }
  if (auto dash = core.find('-'); dash != std::string_view::npos) {
    v.pre = std::string(core.substr(dash + 1));
    if (!valid_identifiers(v.pre, true)) return unexpected(std::string("invalid pre-release"));
    core = core.substr(0, dash);
  }
  std::string_view parts[3];
  for (int i = 0; i < 3; ++i) {
    auto dot = core.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) {
      return unexpected(std::string("expected major.minor.patch"));
    }
    parts[i] = core.substr(0, dot);
    core = dot == std::string_view::npos ? std::string_view{} : core.substr(dot + 1);
  }
  static constexpr std::string_view kNames[3] = {"major", "minor", "patch"};
  std::uint64_t* fields[3] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto n = parse_number(parts[i], kNames[i]);
    if (!n) return unexpected(n.error());
    *fields[i] = *n;
  }
  return v;
}

// Empty pre and build are omitted, so "0.1.0" formats without a trailing "-" or "+".
std::string to_string(const SemVer& v) {
  std::string s =
      std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch);
  if (!v.pre.empty()) s += "-" + v.pre;
  if (!v.build.empty()) s += "+" + v.build;
  return s;
}

}  // namespace kelvora::config
