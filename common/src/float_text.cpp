/*
 * Formats doubles with std::to_chars, which gives shortest round-trip digits. display_float always
 * uses fixed notation, while debug_float picks fixed or scientific by magnitude. Non-finite values
 * get fixed words and never reach to_chars.
 */
#include "kelvora/float_text.hpp"

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>

namespace kelvora {
namespace {

std::string non_finite(double v) {
  if (std::isnan(v)) return "NaN";
  return v < 0 ? "-inf" : "inf";
}

std::string to_chars_text(double v, std::chars_format fmt) {
  // 512 bytes fits any double in fixed form, the longest being about 330 characters for the
  // smallest denormal.
  char buf[512];
  auto res = std::to_chars(buf, buf + sizeof buf, v, fmt);
  return std::string(buf, res.ptr);
}

// "1.5e-05" -> "1.5e-5", "1e+16" -> "1e16".
std::string tidy_exponent(const std::string& s) {
  auto e = s.find('e');
  if (e == std::string::npos) return s;
  std::string out = s.substr(0, e + 1);
  size_t i = e + 1;
  if (s[i] == '+') {
    ++i;
  } else if (s[i] == '-') {
    out += '-';
    ++i;
  }
  while (i + 1 < s.size() && s[i] == '0') ++i;
  out += s.substr(i);
  return out;
}

}  // namespace

std::string display_float(double v) {
  if (!std::isfinite(v)) return non_finite(v);
  return to_chars_text(v, std::chars_format::fixed);
}

std::string debug_float(double v) {
  if (!std::isfinite(v)) return non_finite(v);
  double a = std::fabs(v);
  // Zero is excluded so that it stays fixed: "0.0".
  if (a >= 1e16 || (a < 1e-4 && a != 0.0)) {
    return tidy_exponent(to_chars_text(v, std::chars_format::scientific));
  }
  std::string s = to_chars_text(v, std::chars_format::fixed);
  // Fixed output of 2.0 is "2", which this turns into "2.0"; likewise "-0" becomes "-0.0".
  if (s.find('.') == std::string::npos) s += ".0";
  return s;
}

}  // namespace kelvora
