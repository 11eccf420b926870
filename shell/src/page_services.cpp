/*
 * Helpers behind the page bridge, each working only on its arguments: they serve embedded files by
 * decompressing them, pick a content type from the extension, sort page calls into app commands,
 * shell services, refusals or unknowns, decide which URIs the page may navigate to, read
 * open-dialog options and shape the dialog's answer.
 */
#include "shell/page_services.hpp"

#include <brotli/decode.h>

#include <cctype>

namespace kelvora::shell {

// The extension is the text after the last dot, lower-cased, and counts only when that dot comes
// after the last slash: "/logo.SVG" gives "svg", while "/dir.v2/noext" and "/a." find no match and
// fall back to application/octet-stream.
std::string_view content_type_for(std::string_view path) {
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  std::string ext;
  for (char c : path.substr(dot + 1))
    ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {"html", "text/html"},        {"htm", "text/html"},
      {"js", "text/javascript"},    {"mjs", "text/javascript"},
      {"css", "text/css"},          {"json", "application/json"},
      {"map", "application/json"},  {"svg", "image/svg+xml"},
      {"png", "image/png"},         {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
      {"webp", "image/webp"},       {"ico", "image/vnd.microsoft.icon"},
      {"woff", "font/woff"},        {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},          {"otf", "font/otf"},
      {"wasm", "application/wasm"}, {"txt", "text/plain"},
  };
  for (auto [e, type] : kTypes) {
    if (e == ext) return type;
  }
  return "application/octet-stream";
}

AssetAnswer answer_asset_request(const config::AppConfig& config, std::string_view path) {
  const auto* asset = config.find_asset(path);
  if (asset == nullptr) return {404, "Not Found", "text/plain", "Not Found"};
  // The buffer is sized from the asset's recorded plain size; the decoder gets that as its limit
  // and sets size to what it wrote, so a failed decode or a length other than the recorded one
  // gives a 500 rather than a partial file.
  std::string body(asset->plain_size, '\0');
  std::size_t size = body.size();
  auto result = BrotliDecoderDecompress(asset->brotli.size(), asset->brotli.data(), &size,
                                        reinterpret_cast<std::uint8_t*>(body.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset->plain_size) {
    return {500, "Internal Server Error", "text/plain", "The embedded file is damaged"};
  }
  return {200, "OK", std::string(content_type_for(path)), std::move(body)};
}

Route route_call(const config::AppConfig& config, std::string_view window, std::string_view cmd,
                 const std::set<std::string, std::less<>>& services) {
  // Only the text before the first dot names the service, and the permission check gets the whole
  // command: "window.start_dragging.x" has a known service but is refused, and ".open" has an
  // empty service name and is not found.
  auto dot = cmd.find('.');
  if (dot == std::string_view::npos) return Route::kAppCommand;
  if (!services.contains(cmd.substr(0, dot))) return Route::kNotFound;
  return config.is_permitted(window, cmd) ? Route::kShellService : Route::kRefused;
}

std::string not_found_message(std::string_view cmd) {
  return "unknown command: " + std::string(cmd);
}

std::string not_allowed_message(std::string_view cmd) {
  return "the page may not call " + std::string(cmd);
}

bool navigation_allowed(std::string_view uri, std::optional<std::string_view> dev_url) {
  if (uri == "about:blank") return true;
  auto within = [&](std::string_view origin) {
    if (!uri.starts_with(origin)) return false;
    std::string_view rest = uri.substr(origin.size());
    return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
  };
  if (within(kPageOrigin)) return true;
  if (dev_url) {
    std::string_view origin = *dev_url;
    while (origin.ends_with('/')) origin.remove_suffix(1);
    if (within(origin)) return true;
  }
  return false;
}

Expected<OpenDialogOptions, std::string> parse_open_dialog_options(const Json& args) {
  OpenDialogOptions out;
  if (!args.is_object()) return out;
  auto it = args.find("options");
  if (it == args.end() || it->is_null()) return out;
  if (!it->is_object()) return unexpected(std::string("dialog options must be an object"));
  const Json& o = *it;
  // Returns false only for a key that is present, not null and not a boolean; an absent or null
  // key leaves the field's default.
  auto flag = [&](const char* key, bool& field) -> bool {
    auto f = o.find(key);
    if (f == o.end() || f->is_null()) return true;
    if (!f->is_boolean()) return false;
    field = f->get<bool>();
    return true;
  };
  if (!flag("multiple", out.multiple) || !flag("directory", out.directory)) {
    return unexpected(std::string("dialog options: multiple and directory must be booleans"));
  }
  // A title that is not a string is skipped without an error, unlike the other options.
  if (auto t = o.find("title"); t != o.end() && t->is_string()) out.title = t->get<std::string>();
  if (auto f = o.find("filters"); f != o.end() && !f->is_null()) {
    if (!f->is_array()) return unexpected(std::string("dialog options: filters must be a list"));
    for (const auto& entry : *f) {
      if (!entry.is_object() || !entry.contains("extensions") || !entry["extensions"].is_array()) {
        return unexpected(std::string("dialog options: a filter needs a list of extensions"));
      }
      DialogFilter filter;
      if (auto n = entry.find("name"); n != entry.end() && n->is_string()) {
        filter.name = n->get<std::string>();
      }
      for (const auto& ext : entry["extensions"]) {
        if (!ext.is_string())
          return unexpected(std::string("dialog options: extensions are texts"));
        filter.extensions.push_back(ext.get<std::string>());
      }
      out.filters.push_back(std::move(filter));
    }
  }
  return out;
}

// Each letter becomes a bracket of its lower and upper case and each glob special character a
// one-character bracket, so it matches only itself: "x2*" gives "*.[xX]2[*]"; other characters,
// dots included, are copied.
std::string case_insensitive_glob(std::string_view extension) {
  std::string glob = "*.";
  for (char c : extension) {
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalpha(u)) {
      glob += '[';
      glob += static_cast<char>(std::tolower(u));
      glob += static_cast<char>(std::toupper(u));
      glob += ']';
    } else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\') {
      glob += '[';
      glob += c;
      glob += ']';
    } else {
      glob += c;
    }
  }
  return glob;
}

Json open_dialog_answer(const std::vector<std::string>& paths, bool multiple) {
  // No paths gives null; in single mode only the first path is returned, as a string, even if more
  // were passed.
  if (paths.empty()) return nullptr;
  if (!multiple) return paths.front();
  return Json(paths);
}

}  // namespace kelvora::shell
