// shell/config/app_config.hpp - the compiled-in configuration of the desktop shell.
//
// Everything the shell needs before the first window exists: the application's identity, its one
// window "main", the content-security policy of the web UI, where the web UI's files come from,
// the bundle icons, the settings of the deep-link and updater plugins, and the cloud hosts of this
// deployment. Nothing is read from disk or the network; `make_app_config` builds it from constants
// and the build settings, and `check_app_config` verifies what the build could get wrong.
//
// Lives on: any thread (immutable once built).
// Errors: qv::app::shell_config::Error from `check_app_config`.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "qv/json/value.hpp"
#include "shell/config/build_settings.hpp"
#include "shell/config/content_security_policy.hpp"
#include "shell/config/error.hpp"

namespace qv::app::shell_config {

struct Identity {
  std::string product_name;      // "Quorvane"
  std::string main_binary_name;  // "Quorvane"
  std::string version;           // "0.1.44153"
  std::string identifier;        // "com.quorvane.agent"
};

// A window of the configuration; the defaults are those of the window "main". Sizes are logical
// pixels; a maximum size, a position, developer tools, a background colour, a user agent, a data
// folder, a proxy and a parent window are never set (the shell's defaults apply).
struct WindowConfig {
  std::string label = "main";
  bool create_at_start = true;
  std::string start_path = "/index.html";  // the embedded start page
  std::string title;
  int width = 1280;
  int height = 800;
  int min_width = 800;
  int min_height = 640;
  std::uint32_t background_rgb = 0x0f0c08;  // the start page's dark background (ui/src/styles/page.css)
  bool centered = true;
  bool visible = false;  // created hidden; the start-up sequence shows it
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focus_on_show = true;
  bool focusable = true;
  bool decorations = true;
  bool shadow = true;
  bool file_drop = true;     // file drag and drop handled by the shell
  bool link_preview = true;  // on long press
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
  bool scripts_disabled = false;
  bool theme_follows_system = true;
  bool standard_title_bar = true;
};

// Where the web UI's files come from: the build output folder embedded at build time, or the
// development server that development builds load instead.
struct FrontendSource {
  std::string dist_dir = "../ui/dist";
  std::string dev_url = "http://localhost:1420/";
};

struct Deployment {
  std::string cloud_api_host;
  std::string cdn_host;
  std::string overlay_cdn_host;
  std::string roblox_web_host;
  // The text of the minisign public-key file that verifies game kit packages.
  std::string kit_public_key;

  // "https://" and the cloud API host, without a trailing "/": the base URL of every cloud call.
  [[nodiscard]] std::string cloud_api_base_url() const;
  // "https://" and the CDN host, then "/kits/": every kit package URL starts with it.
  [[nodiscard]] std::string kits_prefix() const;
};

// The updater's endpoint path; the shell's updater fills in the three placeholders.
inline constexpr std::string_view kUpdateEndpointPath = "/v1/agent/releases/{{target}}/{{arch}}/{{current_version}}";

struct AppConfig {
  Identity identity;
  std::vector<WindowConfig> windows;
  std::vector<CspDirective> csp;
  FrontendSource frontend;
  std::vector<std::string> bundle_icons;
  // An object keyed by plugin name: "deep-link" and "updater".
  json::Value plugins;
  Deployment deployment;

  // The policy's text, as the shell sends it.
  [[nodiscard]] std::string content_security_policy() const;
  // Null when no window has that label.
  [[nodiscard]] const WindowConfig* window(std::string_view label) const;
  // The settings of one plugin; null for an unknown plugin.
  [[nodiscard]] const json::Value* plugin_settings(std::string_view name) const;
  // The deep-link schemes ("quorvane") of the deep-link plugin's settings.
  [[nodiscard]] std::vector<std::string> deep_link_schemes() const;
};

[[nodiscard]] AppConfig make_app_config(const BuildSettings& settings);
// The configuration of this build (`build_settings()`).
[[nodiscard]] AppConfig make_app_config();

// Checks what a build setting or an edit could get wrong: the version, the development server
// URL, the cloud host names, the window list (exactly one "main", sizes not below the minimum),
// the policy, and the plugin settings (deep-link schemes; the updater's HTTPS endpoints, signed
// versions required, and its public key, a minisign key whose comment names its own key id).
[[nodiscard]] std::expected<void, Error> check_app_config(const AppConfig& config);

}  // namespace qv::app::shell_config
