/*
 * Formats the message for an input that gives fewer points than its header announces, with the
 * counts grouped by thousands.
 */
#include "input_integrity.hpp"

namespace pointcloud {
namespace {

// 4996 -> "4,996": counts of millions of points stay readable.
std::string grouped(uint64_t n) {
  const std::string digits = std::to_string(n);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before each digit that has a multiple of three digits after it: for 1234567, i
    // = 1 and i = 4 give "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace

std::string unreadable_points_text(uint64_t read, uint64_t count, const std::string& reason) {
  return "Input file is truncated or damaged: " + grouped(read) + " of " + grouped(count) +
         " points could be read (" + reason + ")";
}

}  // namespace pointcloud
