#pragma once
// Everything the shell needs to start the program that is not code. Constant
// data, assembled once at start-up by build_app_config.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app_config/embedded_assets.hpp"
#include "app_config/semver.hpp"

namespace kelvora::config {

struct Identity {
  std::string product_name;  // also the window title
  SemVer version;
  std::string identifier;  // reverse-domain
  std::string package_name;
  std::string package_description;
  std::string authors;
};

struct BundleSettings {
  std::string frontend_dist;           // relative to the configuration folder
  std::optional<std::string> dev_url;  // set in development builds only
  std::vector<std::string> icons;
  std::string minimum_macos_version;
};

struct WindowConfig {
  std::string label;
  std::string url;  // page of the embedded files
  std::string title;
  int width = 0;
  int height = 0;
  int min_width = 0;
  int min_height = 0;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focused = true;
  bool focusable = true;
  bool visible = true;
  bool decorations = true;
  bool shadow = true;
  bool link_previews = true;
  bool native_drag_drop = true;
  bool center = false;
  bool fullscreen = false;
  bool maximized = false;
  bool transparent = false;
  bool always_on_top = false;
  bool always_on_bottom = false;
  bool visible_on_all_workspaces = false;
  bool content_protected = false;
  bool skip_taskbar = false;
  bool hidden_title = false;
  bool accept_first_mouse = false;
  bool incognito = false;
  bool zoom_hotkeys = false;
  bool browser_extensions = false;
  bool use_https_scheme = false;
  bool javascript_disabled = false;
  bool input_accessory_view_disabled = false;
};

struct WindowIcon {
  int width = 0;
  int height = 0;
  std::span<const unsigned char> rgba;  // 8-bit RGBA, row by row
};

// One shell service call that a window's page may make.
struct Permission {
  std::string window;  // "main"
  std::string call;    // "service.call": "dialog.open", "event.listen", ...
};

struct AppConfig {
  Identity identity;
  BundleSettings bundle;
  std::vector<WindowConfig> windows;
  std::span<const EmbeddedAsset> assets;
  std::vector<std::string> script_hashes;  // 'sha256-...' per script module
  WindowIcon default_icon;
  std::vector<std::string> global_scripts;  // injected at document start
  std::vector<Permission> permissions;
  std::optional<std::string> content_security_policy;  // none configured

  const EmbeddedAsset* find_asset(std::string_view key) const;
  bool is_permitted(std::string_view window, std::string_view call) const;
};

AppConfig build_app_config();

}  // namespace kelvora::config
