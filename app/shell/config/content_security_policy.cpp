// shell/config/content_security_policy.cpp - the web UI's directives and their text.
#include "shell/config/content_security_policy.hpp"

#include <algorithm>
#include <set>

namespace qv::app::shell_config {
namespace {

std::string https_origin(std::string_view host) { return "https://" + std::string(host); }

bool is_token(std::string_view text) {
  return !text.empty() && std::ranges::none_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f || c == ';' || c == ',';
  });
}

}  // namespace

std::vector<CspDirective> web_ui_policy(std::string_view cloud_api_host, std::string_view cdn_host,
                                        std::string_view overlay_cdn_host,
                                        std::span<const std::string> inline_script_hashes) {
  std::vector<std::string> scripts = {"'self'"};
  scripts.insert(scripts.end(), inline_script_hashes.begin(), inline_script_hashes.end());
  scripts.emplace_back("'wasm-unsafe-eval'");
  return {
      {"default-src", {"'self'"}},
      {"script-src", std::move(scripts)},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src",
       {"'self'", "data:", https_origin(cloud_api_host), https_origin(cdn_host), https_origin(overlay_cdn_host)}},
      {"font-src", {"'self'"}},
      {"connect-src", {"'self'", "ipc:", "http://ipc.localhost"}},
      {"frame-src", {"http://127.0.0.1:*", https_origin(overlay_cdn_host)}},
  };
}

std::string policy_text(std::span<const CspDirective> directives) {
  std::string text;
  for (const CspDirective& directive : directives) {
    if (!text.empty()) {
      text += "; ";
    }
    text += directive.name;
    for (const std::string& source : directive.sources) {
      text += ' ';
      text += source;
    }
  }
  return text;
}

std::expected<void, Error> check_policy(std::span<const CspDirective> directives) {
  if (directives.empty()) {
    return std::unexpected(Error{Code::InvalidPolicy, "sin directivas"});
  }
  std::set<std::string_view> names;
  for (const CspDirective& directive : directives) {
    if (!is_token(directive.name) || !names.insert(directive.name).second) {
      return std::unexpected(Error{Code::InvalidPolicy, "directiva `" + directive.name + "`"});
    }
    if (directive.sources.empty()) {
      return std::unexpected(Error{Code::InvalidPolicy, "directiva `" + directive.name + "` sin orígenes"});
    }
    for (const std::string& source : directive.sources) {
      if (!is_token(source)) {
        return std::unexpected(Error{Code::InvalidPolicy, "origen `" + source + "` en `" + directive.name + "`"});
      }
    }
  }
  return {};
}

}  // namespace qv::app::shell_config
