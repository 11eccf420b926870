/*
 * Derives one run's class codes and buffer lengths, and the z factor that scales them.
 * z_factor_for_header takes the first usable WKT record's text, falling back to the WKT the writer
 * would add. z_factor_for_wkt takes the last UNIT directly inside the outermost PROJCS, reads its
 * factor with a strict number parser and inverts it. classification_params then multiplies each
 * metre default by that factor.
 */
#include "classification_params.hpp"

#include <cmath>
#include <cstdlib>
#include <optional>

#include "convert/utf8.hpp"
#include "pointcloud/writer_wkt.hpp"

namespace pointcloud {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The text of the first record 2112 (any user id) that is valid UTF-8 and not
// empty once its trailing NULs are removed.
std::optional<std::string> first_wkt_text(const las::Header& header) {
  // VLRs are searched before EVLRs, each in stored order.
  for (const auto* list : {&header.vlrs, &header.evlrs}) {
    for (const auto& r : *list) {
      if (r.record_id != 2112) continue;
      std::string text(r.data.begin(), r.data.end());
      // A record that is not valid UTF-8 is skipped rather than failing, so a later record can
      // still supply the text.
      if (!is_valid_utf8(text)) continue;
      while (!text.empty() && text.back() == '\0') text.pop_back();
      // A record holding only NULs counts as empty and the search goes on.
      if (!text.empty()) return text;
    }
  }
  return std::nullopt;
}

// A plain decimal number: optional sign, digits, optional fraction and exponent.
std::optional<double> parse_number(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  if (s.empty()) return std::nullopt;
  size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  // At least one digit is needed in the integer or fraction part: "." and "-" alone are rejected,
  // while "5." and ".5" pass.
  if (digits == 0) return std::nullopt;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp_digits;
    // An exponent marker without digits, as in "1e" or "1e+", rejects the whole number.
    if (exp_digits == 0) return std::nullopt;
  }
  // Any trailing text after the number makes it unusable, and the caller then falls back to 1.
  if (i != s.size()) return std::nullopt;
  // The grammar checked above is one strtod reads in full; the copy to std::string supplies the
  // terminating NUL a string_view lacks.
  return std::strtod(std::string(s).c_str(), nullptr);
}

}  // namespace

ClassificationParams classification_params(const ClassificationCodes& codes, double z) {
  ClassificationParams p;
  p.codes = codes;
  // Example: a UNIT factor of 0.3048 gives z about 3.2808, so pole_radius 0.2 m becomes about
  // 0.656 file units.
  p.pole_radius = 0.2 * z;
  p.wire_buffer = 0.3 * z;
  p.crossarm_buffer = 0.3 * z;
  p.guy_buffer = 0.2 * z;
  p.pole_search_buffer = 0.5 * z;
  p.cluster_eps = 0.2 * z;
  p.min_height = 1.0 * z;
  return p;
}

double z_factor_for_wkt(const std::string& wkt) {
  const size_t projcs = wkt.find("PROJCS[");
  // Without a PROJCS the lengths stay in metres.
  if (projcs == std::string::npos) return 1.0;
  int depth = 0;
  std::optional<size_t> candidate;
  for (size_t i = projcs; i < wkt.size(); ++i) {
    const char c = wkt[i];
    if (c == '[') {
      ++depth;
    } else if (c == ']') {
      // Stops at the bracket that closes PROJCS, so UNITs after it are never taken.
      if (--depth == 0) break;
    } else if (depth == 1 && c == 'U' && wkt.compare(i, 5, "UNIT[") == 0) {
      candidate = i;
    }
  }
  if (!candidate) return 1.0;
  // The factor is the field after the unit name, between the first comma and the next comma or
  // closing bracket.
  const size_t comma = wkt.find(',', *candidate);
  if (comma == std::string::npos) return 1.0;
  const size_t end = wkt.find_first_of("],", comma + 1);
  if (end == std::string::npos) return 1.0;
  auto factor = parse_number(std::string_view(wkt).substr(comma + 1, end - comma - 1));
  if (!factor) return 1.0;
  // Factors within 1e-10 of 1 give exactly 1, so rounding in a metre factor does not scale the
  // lengths.
  if (std::fabs(*factor - 1.0) < 1e-10) return 1.0;
  return 1.0 / *factor;
}

double z_factor_for_header(const las::Header& header) {
  // Without a WKT record, the unit of the CRS that the GeoTIFF keys describe:
  // the WKT the output will carry.
  auto text = first_wkt_text(header);
  if (!text) text = wkt_for_writer(header);
  return text ? z_factor_for_wkt(*text) : 1.0;
}

}  // namespace pointcloud
