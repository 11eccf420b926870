// Host tool run by the build: embeds the page's distribution folder (or the
// placeholder page while the front end has not been built) and the window icon.
//
//   embed_assets <dist dir> <placeholder index.html> <icon.rgba> <output.cpp>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "embed_core.hpp"

namespace fs = std::filesystem;
using namespace kelvora::config;

namespace {

// Writes only when the text changed, so an unchanged page recompiles nothing.
bool write_if_changed(const fs::path& out, const std::string& text) {
  {
    std::ifstream in(out, std::ios::binary);
    if (in) {
      std::ostringstream old;
      old << in.rdbuf();
      if (old.str() == text) return true;
    }
  }
  fs::path tmp = out;
  tmp += ".tmp";
  {
    std::ofstream os(tmp, std::ios::binary | std::ios::trunc);
    os << text;
    if (!os.flush()) return false;
  }
  std::error_code ec;
  fs::rename(tmp, out, ec);
  return !ec;
}

// A cheap fingerprint of the inputs (names, sizes, times) so that an unchanged
// folder is not compressed again on every build.
std::string fingerprint(const fs::path& dist, const fs::path& placeholder, const fs::path& icon) {
  std::ostringstream fp;
  auto stamp = [&](const fs::path& p) {
    std::error_code ec;
    auto size = fs::file_size(p, ec);
    auto time = fs::last_write_time(p, ec).time_since_epoch().count();
    fp << p.generic_string() << '|' << size << '|' << time << '\n';
  };
  std::error_code ec;
  if (fs::is_directory(dist, ec)) {
    for (fs::recursive_directory_iterator it(dist, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_regular_file()) stamp(it->path());
    }
  }
  stamp(placeholder);
  stamp(icon);
  return fp.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: embed_assets <dist> <placeholder> <icon.rgba> <out.cpp>\n");
    return 2;
  }
  fs::path dist = argv[1], placeholder = argv[2], icon_path = argv[3], out = argv[4];

  fs::path stamp_path = out;
  stamp_path += ".inputs";
  std::string stamp = fingerprint(dist, placeholder, icon_path);
  {
    std::ifstream in(stamp_path, std::ios::binary);
    std::ostringstream old;
    if (in) old << in.rdbuf();
    if (in && old.str() == stamp && fs::exists(out)) return 0;
  }

  std::vector<SourceFile> files;
  std::error_code ec;
  if (fs::is_directory(dist, ec)) {
    auto collected = collect_files(dist);
    if (!collected) {
      std::fprintf(stderr, "embed_assets: %s\n", collected.error().c_str());
      return 1;
    }
    files = std::move(*collected);
  } else {
    auto page = read_file_bytes(placeholder);
    if (!page) {
      std::fprintf(stderr, "embed_assets: %s\n", page.error().c_str());
      return 1;
    }
    std::fprintf(stderr, "embed_assets: %s not built yet, embedding a placeholder page\n",
                 dist.string().c_str());
    files.push_back({"/index.html", std::move(*page)});
  }

  auto icon = read_file_bytes(icon_path);
  if (!icon || icon->size() != 32 * 32 * 4) {
    std::fprintf(stderr, "embed_assets: %s is not 32x32 RGBA\n", icon_path.string().c_str());
    return 1;
  }

  if (!write_if_changed(out, render_table(files, *icon)) || !write_if_changed(stamp_path, stamp)) {
    std::fprintf(stderr, "embed_assets: cannot write %s\n", out.string().c_str());
    return 1;
  }
  return 0;
}
