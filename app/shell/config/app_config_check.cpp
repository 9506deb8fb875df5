// shell/config/app_config_check.cpp - what `check_app_config` verifies.
#include "shell/config/app_config.hpp"

#include <boost/url/parse.hpp>

#include <algorithm>
#include <cctype>

#include "shell/config/semantic_version.hpp"
#include "shell/config/updater_key.hpp"

namespace qv::app::shell_config {
namespace {

constexpr std::size_t kMaxHostBytes = 253;
constexpr std::size_t kMaxLabelBytes = 63;

std::unexpected<Error> fail(Code code, std::string detail) { return std::unexpected(Error{code, std::move(detail)}); }

bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Letters, digits and inner "-" in dot-separated labels of 1 to 63 bytes.
bool is_host_name(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostBytes) {
    return false;
  }
  std::size_t start = 0;
  while (start <= host.size()) {
    const std::size_t dot = std::min(host.find('.', start), host.size());
    const std::string_view label = host.substr(start, dot - start);
    if (label.empty() || label.size() > kMaxLabelBytes || label.front() == '-' || label.back() == '-' ||
        !std::ranges::all_of(label, [](char c) { return is_alnum(c) || c == '-'; })) {
      return false;
    }
    start = dot + 1;
  }
  return true;
}

// An absolute URL of one of `schemes` with a host.
bool is_url(std::string_view text, std::initializer_list<std::string_view> schemes) {
  const auto url = boost::urls::parse_absolute_uri(text);
  if (!url || !url->has_authority() || url->encoded_host().empty()) {
    return false;
  }
  const std::string_view scheme(url->scheme().data(), url->scheme().size());
  return std::ranges::find(schemes, scheme) != schemes.end();
}

// An updater endpoint: an HTTPS URL once the updater has filled in its "{{name}}" placeholders.
bool is_endpoint(std::string_view text) {
  std::string filled;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t open = text.find("{{", at);
    const std::size_t close = open == std::string_view::npos ? open : text.find("}}", open + 2);
    if (close == std::string_view::npos) {
      filled.append(text.substr(at));
      break;
    }
    filled.append(text.substr(at, open - at));
    filled += 'x';
    at = close + 2;
  }
  return is_url(filled, {"https"});
}

// A URL scheme as the desktop registers it: a letter, then letters, digits, "+", "-" or ".".
bool is_scheme(std::string_view text) {
  return !text.empty() && std::isalpha(static_cast<unsigned char>(text.front())) != 0 &&
         std::ranges::all_of(text, [](char c) { return is_alnum(c) || c == '+' || c == '-' || c == '.'; });
}

std::expected<void, Error> check_window(const AppConfig& config) {
  if (config.windows.size() != 1 || config.windows.front().label != "main") {
    return fail(Code::InvalidWindow, "se espera exactamente la ventana \"main\"");
  }
  const WindowConfig& w = config.windows.front();
  if (!w.create_at_start || !w.start_path.starts_with('/') || w.min_width <= 0 || w.min_height <= 0 ||
      w.width < w.min_width || w.height < w.min_height) {
    return fail(Code::InvalidWindow, w.label);
  }
  return {};
}

std::expected<void, Error> check_deep_link(const json::Value* settings) {
  if (settings == nullptr || !settings->is_object()) {
    return fail(Code::InvalidPluginSettings, "deep-link");
  }
  const auto desktop = settings->find("desktop");
  if (desktop == settings->end() || !desktop->is_object()) {
    return fail(Code::InvalidPluginSettings, "deep-link.desktop");
  }
  const auto schemes = desktop->find("schemes");
  if (schemes == desktop->end() || !schemes->is_array() || schemes->empty() ||
      !std::ranges::all_of(*schemes, [](const json::Value& s) { return s.is_string() && is_scheme(s.get<std::string>()); })) {
    return fail(Code::InvalidPluginSettings, "deep-link.desktop.schemes");
  }
  return {};
}

std::expected<void, Error> check_updater(const json::Value* settings) {
  if (settings == nullptr || !settings->is_object()) {
    return fail(Code::InvalidPluginSettings, "updater");
  }
  const auto endpoints = settings->find("endpoints");
  if (endpoints == settings->end() || !endpoints->is_array() || endpoints->empty() ||
      !std::ranges::all_of(*endpoints, [](const json::Value& e) { return e.is_string() && is_endpoint(e.get<std::string>()); })) {
    return fail(Code::InvalidPluginSettings, "updater.endpoints");
  }
  const auto signed_version = settings->find("requireSignedVersion");
  if (signed_version == settings->end() || !signed_version->is_boolean() || !signed_version->get<bool>()) {
    return fail(Code::InvalidPluginSettings, "updater.requireSignedVersion");
  }
  const auto windows = settings->find("windows");
  if (windows == settings->end() || !windows->is_object()) {
    return fail(Code::InvalidPluginSettings, "updater.windows");
  }
  const auto pubkey = settings->find("pubkey");
  if (pubkey == settings->end() || !pubkey->is_string()) {
    return fail(Code::InvalidPluginSettings, "updater.pubkey");
  }
  return check_public_key_setting(pubkey->get<std::string>());
}

}  // namespace

std::expected<void, Error> check_app_config(const AppConfig& config) {
  if (auto version = parse_semantic_version(config.identity.version); !version) {
    return std::unexpected(version.error());
  }
  if (!is_url(config.frontend.dev_url, {"http", "https"})) {
    return fail(Code::InvalidUrl, config.frontend.dev_url);
  }
  for (const std::string* host :
       {&config.deployment.cloud_api_host, &config.deployment.cdn_host, &config.deployment.overlay_cdn_host,
        &config.deployment.roblox_web_host}) {
    if (!is_host_name(*host)) {
      return fail(Code::InvalidHost, *host);
    }
  }
  if (auto window = check_window(config); !window) {
    return window;
  }
  if (auto policy = check_policy(config.csp); !policy) {
    return policy;
  }
  if (!config.plugins.is_object() || config.plugins.size() != 2) {
    return fail(Code::InvalidPluginSettings, "se esperan \"deep-link\" y \"updater\"");
  }
  if (auto deep_link = check_deep_link(config.plugin_settings("deep-link")); !deep_link) {
    return deep_link;
  }
  if (auto kit_key = check_public_key_setting(public_key_setting(config.deployment.kit_public_key)); !kit_key) {
    return kit_key;
  }
  return check_updater(config.plugin_settings("updater"));
}

}  // namespace qv::app::shell_config
