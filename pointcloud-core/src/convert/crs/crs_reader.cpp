#include <array>
#include <cctype>

#include "convert/crs/crs_records.hpp"
#include "convert/crs/geotiff_keys.hpp"
#include "convert/crs/latin1.hpp"
#include "pointcloud/crs/crs_reader.hpp"

namespace pointcloud::crs {
namespace {

bool is_trailing_filler(char c) {
  return c == '\0' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

kelvora::Expected<Crs, CrsError> read_wkt_crs(const las::Vlr& record) {
  const std::string text = latin1_to_utf8(record.data);
  const size_t split = text.find("VERT");
  const std::string_view horizontal =
      split == std::string::npos ? std::string_view(text) : std::string_view(text).substr(0, split);

  const uint16_t code = horizontal.empty() ? 0 : wkt_trailing_code(horizontal);
  if (code == 0) return kelvora::unexpected(CrsError::of(CrsErrorKind::UnreadableWktCrs));

  Crs crs{code, std::nullopt};
  if (split != std::string::npos) {
    const std::string_view vertical = std::string_view(text).substr(split + 4);
    if (!vertical.empty()) {
      if (const uint16_t v = wkt_trailing_code(vertical); v != 0) crs.vertical = v;
    }
  }
  return crs;
}

}  // namespace

namespace {

// True when the digits ending at `end` are the code of an AUTHORITY inside a
// UNIT element: a WKT without an authority of its own would otherwise give
// its unit's code (9001, 9002...) as its CRS.
bool names_a_unit(std::string_view text, size_t end) {
  const size_t authority = text.rfind("AUTHORITY[", end);
  if (authority == std::string_view::npos) return false;
  if (text.substr(authority, end - authority).find(']') != std::string_view::npos) return false;
  int depth = 0;
  for (size_t i = authority; i-- > 0;) {
    if (text[i] == ']') {
      ++depth;
    } else if (text[i] == '[') {
      if (depth-- > 0) continue;
      size_t word = i;
      while (word > 0 &&
             (std::isalpha(static_cast<unsigned char>(text[word - 1])) || text[word - 1] == '_')) {
        --word;
      }
      return text.substr(word, i - word) == "UNIT";
    }
  }
  return false;
}

}  // namespace

uint16_t wkt_trailing_code(std::string_view text) {
  // Padding after the closing bracket is not part of the text: without this a
  // NUL-terminated record would lose the leading digits of its code.
  while (!text.empty() && is_trailing_filler(text.back())) text.remove_suffix(1);

  constexpr size_t kWindow = 9;
  uint64_t value = 0;
  uint64_t unit = 1;
  bool after_digit = false;
  size_t first_digit_end = 0;  // index just past the run's last digit
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  for (size_t k = 0; k < kWindow && k < text.size(); ++k) {
    const char c = text[text.size() - 1 - k];
    if (is_digit(c)) {
      if (!after_digit) first_digit_end = text.size() - k;
      value += static_cast<uint64_t>(c - '0') * unit;
      unit *= 10;
      after_digit = true;
      // A run that goes on before the window is another number's tail.
      if (k + 1 == kWindow && k + 1 < text.size() && is_digit(text[text.size() - 2 - k])) return 0;
    } else if (after_digit) {
      break;
    }
  }
  // A code that does not fit 16 bits is none at all, never another code.
  if (value > 0xffff) return 0;
  if (value != 0 && names_a_unit(text, first_digit_end)) return 0;
  return static_cast<uint16_t>(value);
}

kelvora::Expected<Crs, CrsError> read_crs_from_header(const las::Header& header) {
  // The last matching record of each id wins; EVLRs come after VLRs.
  std::array<const las::Vlr*, 4> found{};
  auto slot = [](uint16_t id) -> int {
    switch (id) {
      case kWktRecordId:
        return 0;
      case kGeoKeyDirectoryRecordId:
        return 1;
      case kGeoDoubleParamsRecordId:
        return 2;
      case kGeoAsciiParamsRecordId:
        return 3;
      default:
        return -1;
    }
  };
  for (const auto* list : {&header.vlrs, &header.evlrs}) {
    for (const las::Vlr& record : *list) {
      const int s = slot(record.record_id);
      if (s >= 0 && is_projection_user(record)) found[static_cast<size_t>(s)] = &record;
    }
  }

  if (found[0] != nullptr) return read_wkt_crs(*found[0]);
  if (found[1] != nullptr) return read_geotiff_crs(*found[1], found[2], found[3]);
  return kelvora::unexpected(CrsError::of(CrsErrorKind::NoCrs));
}

}  // namespace pointcloud::crs
