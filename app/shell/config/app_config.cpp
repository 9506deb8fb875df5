// shell/config/app_config.cpp - the configuration's constants and its lookups.
#include "shell/config/app_config.hpp"

#include <algorithm>

#include "shell/config/app_version.hpp"
#include "shell/config/updater_key.hpp"

namespace qv::app::shell_config {

std::string Deployment::cloud_api_base_url() const { return "https://" + cloud_api_host; }

std::string Deployment::kits_prefix() const { return "https://" + cdn_host + "/kits/"; }

std::string AppConfig::content_security_policy() const { return policy_text(csp); }

const WindowConfig* AppConfig::window(std::string_view label) const {
  const auto it = std::ranges::find(windows, label, &WindowConfig::label);
  return it == windows.end() ? nullptr : &*it;
}

const json::Value* AppConfig::plugin_settings(std::string_view name) const {
  if (!plugins.is_object()) {
    return nullptr;
  }
  const auto it = plugins.find(name);
  return it == plugins.end() ? nullptr : &*it;
}

std::vector<std::string> AppConfig::deep_link_schemes() const {
  std::vector<std::string> schemes;
  const json::Value* deep_link = plugin_settings("deep-link");
  if (deep_link == nullptr || !deep_link->is_object()) {
    return schemes;
  }
  const auto desktop = deep_link->find("desktop");
  if (desktop == deep_link->end() || !desktop->is_object()) {
    return schemes;
  }
  const auto list = desktop->find("schemes");
  if (list == desktop->end() || !list->is_array()) {
    return schemes;
  }
  for (const json::Value& scheme : *list) {
    if (scheme.is_string()) {
      schemes.push_back(scheme.get<std::string>());
    }
  }
  return schemes;
}

AppConfig make_app_config(const BuildSettings& settings) {
  AppConfig config;
  config.identity = Identity{"Quorvane", "Quorvane", std::string(app_version()), "com.quorvane.agent"};
  WindowConfig main;
  main.title = config.identity.product_name;
  config.windows.push_back(std::move(main));
  config.csp = web_ui_policy(settings.cloud_api_host, settings.cdn_host, settings.overlay_cdn_host,
                             settings.start_page_script_hashes);
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                         "icons/icon.ico"};
  config.deployment = Deployment{settings.cloud_api_host, settings.cdn_host, settings.overlay_cdn_host,
                                 settings.roblox_web_host, settings.kit_public_key_file};
  config.plugins = json::Value::object();
  config.plugins["deep-link"] = {{"desktop", {{"schemes", json::Value::array({"quorvane"})}}}};
  config.plugins["updater"] = {
      {"endpoints", json::Value::array({config.deployment.cloud_api_base_url() + std::string(kUpdateEndpointPath)})},
      {"pubkey", public_key_setting(settings.updater_public_key_file)},
      {"requireSignedVersion", true},
      {"windows", {{"installMode", "passive"}}},
  };
  return config;
}

AppConfig make_app_config() { return make_app_config(build_settings()); }

}  // namespace qv::app::shell_config
