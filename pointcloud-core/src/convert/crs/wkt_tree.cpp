/*
 * A recursive-descent parser for WKT. element reads a keyword, an opening bracket or parenthesis,
 * and comma-separated items up to the matching close. item decides between a quoted text, a nested
 * element and a bare value. Keywords, values and texts are all string_views into the input, so the
 * input must outlive the tree. Keywords are compared through same_word, so letter case does not
 * matter.
 */
#include "convert/crs/wkt_tree.hpp"

#include <cctype>

namespace pointcloud::crs {

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

namespace {

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  std::optional<WktElement> element(size_t depth) {
    skip_space();
    const size_t start = pos_;
    while (pos_ < text_.size() && is_word_char(text_[pos_])) ++pos_;
    // A keyword must be non-empty and must not start with a digit, so "32633[" is no element.
    if (pos_ == start || std::isdigit(static_cast<unsigned char>(text_[start]))) return {};
    WktElement e;
    e.keyword = text_.substr(start, pos_ - start);
    skip_space();
    if (pos_ >= text_.size() || (text_[pos_] != '[' && text_[pos_] != '(')) return {};
    // An element opened with '[' must close with ']', and one opened with '(' must close with ')';
    // mixing them fails the parse.
    const char close = text_[pos_] == '[' ? ']' : ')';
    ++pos_;
    // The root is depth 0, so at most 32 nesting levels are read. A deeper element fails the whole
    // parse rather than recursing further.
    if (depth >= kMaxWktDepth) return {};

    skip_space();
    // An empty element such as "AXIS[]" ends here with no values or children.
    if (peek(close)) {
      ++pos_;
      e.text = text_.substr(start, pos_ - start);
      return e;
    }
    for (;;) {
      if (!item(e, depth)) return {};
      skip_space();
      if (peek(',')) {
        ++pos_;
        continue;
      }
      // Anything other than a comma or the matching close after an item fails the whole parse.
      if (!peek(close)) return {};
      ++pos_;
      e.text = text_.substr(start, pos_ - start);
      return e;
    }
  }

 private:
  static bool is_word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
  }

  bool peek(char c) const { return pos_ < text_.size() && text_[pos_] == c; }

  void skip_space() {
    while (pos_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[pos_]))) ++pos_;
  }

  bool item(WktElement& parent, size_t depth) {
    skip_space();
    if (pos_ >= text_.size()) return false;
    if (text_[pos_] == '"') return quoted(parent);
    // A word followed by a bracket is an element; otherwise a bare value.
    const size_t start = pos_;
    while (pos_ < text_.size() && !is_separator(text_[pos_])) ++pos_;
    const size_t end = pos_;
    skip_space();
    if (pos_ < text_.size() && (text_[pos_] == '[' || text_[pos_] == '(')) {
      pos_ = start;
      auto child = element(depth + 1);
      if (!child) return false;
      parent.children.push_back(std::move(*child));
      return true;
    }
    // An item that starts at a separator is empty and fails, so "A[1,,2]" is refused.
    if (end == start) return false;
    parent.values.push_back(text_.substr(start, end - start));
    return true;
  }

  static bool is_separator(char c) {
    return c == ',' || c == '[' || c == ']' || c == '(' || c == ')' || c == '"' ||
           std::isspace(static_cast<unsigned char>(c));
  }

  // A doubled quote inside a quoted text stands for one quote.
  bool quoted(WktElement& parent) {
    // A doubled quote does not end the text. The value kept is the span between the outer quotes
    // as written, with doubled quotes included.
    const size_t start = ++pos_;
    for (;;) {
      const size_t q = text_.find('"', pos_);
      if (q == std::string_view::npos) return false;
      if (q + 1 < text_.size() && text_[q + 1] == '"') {
        pos_ = q + 2;
        continue;
      }
      parent.values.push_back(text_.substr(start, q - start));
      pos_ = q + 1;
      return true;
    }
  }

  std::string_view text_;
  size_t pos_ = 0;
};

}  // namespace

bool WktElement::is(std::initializer_list<std::string_view> keywords) const {
  for (std::string_view k : keywords) {
    if (same_word(keyword, k)) return true;
  }
  return false;
}

const WktElement* WktElement::child(std::initializer_list<std::string_view> keywords) const {
  for (const WktElement& c : children) {
    if (c.is(keywords)) return &c;
  }
  return nullptr;
}

std::optional<WktElement> parse_wkt(std::string_view text) {
  return Parser(text).element(0);
}

}  // namespace pointcloud::crs
