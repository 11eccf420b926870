#pragma once
// The shell's decisions about what the page may reach: its custom scheme, the
// services and commands it may call, and where it may navigate.

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app_config/app_config.hpp"
#include "kelvora/expected.hpp"
#include "shell/command_call.hpp"

namespace kelvora::shell {

inline constexpr std::string_view kScheme = "kelvora";
inline constexpr std::string_view kPageOrigin = "kelvora://localhost";
inline constexpr std::string_view kFileDropEvent = "kelvora://file-drop";

// ---- the custom scheme
struct AssetAnswer {
  int status = 200;
  std::string reason;
  std::string content_type;
  std::string body;
};

std::string_view content_type_for(std::string_view path);

// Looks `path` up by exact key, decompresses it, and types it by extension.
AssetAnswer answer_asset_request(const config::AppConfig& config, std::string_view path);

// ---- calls of the page
// A shell service is called as "service.call" ("dialog.open", "window.set_size").
// The application's commands are snake_case names without a dot, so a name
// with a dot is always the shell's and never reaches the command handler.
enum class Route { kAppCommand, kShellService, kRefused, kNotFound };

// `services`: the shell services that exist (granted or not).
Route route_call(const config::AppConfig& config, std::string_view window, std::string_view cmd,
                 const std::set<std::string, std::less<>>& services);

std::string not_found_message(std::string_view cmd);
std::string not_allowed_message(std::string_view cmd);

// ---- navigation lock
// Our own scheme and about:blank; in development builds also the dev server.
bool navigation_allowed(std::string_view uri, std::optional<std::string_view> dev_url);

// ---- the file-open dialog
struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct OpenDialogOptions {
  bool multiple = false;
  bool directory = false;
  std::optional<std::string> title;
  std::vector<DialogFilter> filters;
};

Expected<OpenDialogOptions, std::string> parse_open_dialog_options(const Json& args);

// "las" -> "*.[lL][aA][sS]": the toolkit's patterns are case-sensitive.
std::string case_insensitive_glob(std::string_view extension);

// null when nothing was chosen; a list for multiple selection, else one path.
Json open_dialog_answer(const std::vector<std::string>& paths, bool multiple);

}  // namespace kelvora::shell
