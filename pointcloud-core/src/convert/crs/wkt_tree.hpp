#pragma once
// A WKT text read as a tree of elements, KEYWORD[value, ..., ELEMENT[...], ...],
// with only as much grammar as it takes to tell which element is which: enough
// to find a CRS's own authority without taking a number from anywhere else.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace pointcloud::crs {

struct WktElement {
  std::string_view keyword;
  // The plain values in order: quoted texts without their quotes, numbers and
  // words as written.
  std::vector<std::string_view> values;
  std::vector<WktElement> children;
  // The element's own text, keyword to closing bracket.
  std::string_view text;

  // The first child element whose keyword is one of `keywords` (any letter case).
  const WktElement* child(std::initializer_list<std::string_view> keywords) const;
  bool is(std::initializer_list<std::string_view> keywords) const;
};

// Whether two words are the same but for letter case (ASCII).
bool same_word(std::string_view a, std::string_view b);

// Deeper nesting than any CRS needs is refused rather than followed.
inline constexpr size_t kMaxWktDepth = 32;

// The first element of the text (anything after its closing bracket is left
// alone); none when the text does not begin with a well-formed element.
std::optional<WktElement> parse_wkt(std::string_view text);

}  // namespace pointcloud::crs
