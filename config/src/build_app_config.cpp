/*
 * Implements AppConfig's asset and permission lookups. build_app_config fills one AppConfig with
 * fixed identity, bundle and main-window settings. It also takes the asset table, script hashes,
 * icon pixels and bridge script from generated_assets.hpp.
 */
#include <algorithm>

#include "app_config/app_config.hpp"
#include "generated_assets.hpp"

namespace kelvora::config {

const EmbeddedAsset* AppConfig::find_asset(std::string_view key) const {
  // The binary search depends on assets being sorted by key. lower_bound gives the first key not
  // below the one asked for, and the equality test rejects a neighbouring key.
  auto it = std::lower_bound(assets.begin(), assets.end(), key,
                             [](const EmbeddedAsset& a, std::string_view k) { return a.key < k; });
  return it != assets.end() && it->key == key ? &*it : nullptr;
}

bool AppConfig::is_permitted(std::string_view window, std::string_view call) const {
  // A linear scan that requires an exact match of both window and call, with no wildcard.
  return std::any_of(permissions.begin(), permissions.end(),
                     [&](const Permission& p) { return p.window == window && p.call == call; });
}

AppConfig build_app_config() {
  AppConfig c;

  // The version is a constant that always parses.
  auto version = parse_semver("0.1.0");
  // If the parse failed, the version would read 0.0.0; the authors field is left empty.
  c.identity = {"Kelvora",         version ? *version : SemVer{}, "org.kelvora.desktop",
                "kelvora-desktop", "Kelvora Desktop Application", ""};

  c.bundle.frontend_dist = "../dist";
#ifdef KELVORA_DEV_SERVER
  // When the macro is not defined, dev_url stays empty.
  c.bundle.dev_url = "http://localhost:1420";
#endif
  c.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                    "icons/icon.icns", "icons/icon.ico"};
  c.bundle.minimum_macos_version = "10.13";

  WindowConfig main;
  main.label = "main";
  main.url = "index.html";
  main.title = "Kelvora";
  main.width = 800;
  main.height = 600;
  main.min_width = 600;
  main.min_height = 500;
  c.windows.push_back(main);

  c.assets = generated_assets();
  for (std::string_view h : generated_script_hashes()) c.script_hashes.emplace_back(h);
  // Describes the generated pixels as 32 by 32, which at 4 RGBA bytes each is 4096 bytes.
  c.default_icon = {32, 32, generated_window_icon()};
  c.global_scripts.emplace_back(bridge_script());
  // Only the main window is granted these five calls; is_permitted refuses every other pair.
  // content_security_policy is left unset.
  c.permissions = {{"main", "dialog.open"},
                   {"main", "event.listen"},
                   {"main", "event.unlisten"},
                   {"main", "window.start_dragging"},
                   {"main", "window.toggle_maximize"}};
  return c;
}

}  // namespace kelvora::config
