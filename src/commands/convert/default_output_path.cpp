/*
 * Derives the default output of a conversion: the input's folder plus its last component, with the
 * final extension replaced by ".copc.laz". trim_tail first strips trailing slashes and "/."
 * components. The last component then gives the stem, and the rest of the path gives the folder.
 */
#include <string>

#include "kelvora/commands/convert_commands.hpp"

namespace kelvora {
namespace {

// The path without trailing separators and trailing "." components.
std::string_view trim_tail(std::string_view p) {
  for (;;) {
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    // For example, "/d/a.las/." loses "/." on this pass and its slash on the next, giving
    // "/d/a.las".
    if (p.size() >= 2 && p.substr(p.size() - 2) == "/.") {
      p.remove_suffix(2);
      if (p.empty()) return "/";
      continue;
    }
    if (p == ".") return {};
    return p;
  }
}

}  // namespace

std::string default_output_path(std::string_view input_path) {
  const std::string_view p = trim_tail(input_path);
  const size_t slash = p.rfind('/');
  std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
  // Empty, ".." and root paths have no name, so their stem is empty and the file name is just
  // ".copc.laz".
  const bool has_name = !last.empty() && last != ".." && p != "/";

  std::string stem;
  if (has_name) {
    const size_t dot = last.rfind('.');
    // A dot at position 0 is part of the name, so ".hidden" keeps its whole text while "a."
    // becomes "a".
    stem = std::string(dot == std::string_view::npos || dot == 0 ? last : last.substr(0, dot));
    // One trailing ".copc" is dropped, so "site.copc.las" gives "site.copc.laz" rather than a
    // doubled suffix. The check is case-sensitive, so ".COPC" stays.
    if (stem.size() >= 5 && stem.compare(stem.size() - 5, 5, ".copc") == 0) {
      stem.resize(stem.size() - 5);
    }
  }
  const std::string file_name = stem + ".copc.laz";

  // The folder: the path less its last component; the path itself when there is none.
  std::string folder;
  if (p.empty() || p == "/") {
    // For example, "" gives ".copc.laz" and "/" gives "/.copc.laz".
    folder = std::string(input_path);
  } else if (slash == std::string_view::npos) {
    folder.clear();
  } else {
    std::string_view parent = p.substr(0, slash);
    while (parent.size() > 1 && parent.back() == '/') parent.remove_suffix(1);
    // A parent that trims to nothing is the root, as for "/site.las".
    folder = parent.empty() ? "/" : std::string(parent);
  }
  if (folder.empty()) return file_name;
  if (folder.back() == '/') return folder + file_name;
  return folder + "/" + file_name;
}

}  // namespace kelvora
