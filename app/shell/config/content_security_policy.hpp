// shell/config/content_security_policy.hpp - the content-security policy of the web UI's pages.
//
// The policy is a list of directives, each a name and its sources in order. Its text joins the
// directives with "; " and a directive's name and sources with single spaces. The shell sends that
// text unchanged as the "Content-Security-Policy" header of every HTML page it serves from the
// embedded assets; it adds no nonces or hashes of its own to "script-src".
//
// Lives on: any thread (plain values, pure functions).
// Errors: qv::app::shell_config::Error (Code::InvalidPolicy).
#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/config/error.hpp"

namespace qv::app::shell_config {

struct CspDirective {
  std::string name;                  // "img-src"
  std::vector<std::string> sources;  // "'self'", "data:", "https://cdn.example"

  friend bool operator==(const CspDirective&, const CspDirective&) = default;
};

// The web UI's policy: scripts from its own origin, the inline scripts whose hashes are given
// ("'sha256-...'" of the start page's own, and no other inline script or event-handler attribute:
// every command is callable from the page, so injected markup must not run) and WebAssembly;
// images also from "data:" and the three cloud hosts; connections only to the shell's IPC
// origins; frames from any loopback port and from the overlay CDN.
[[nodiscard]] std::vector<CspDirective> web_ui_policy(std::string_view cloud_api_host, std::string_view cdn_host,
                                                      std::string_view overlay_cdn_host,
                                                      std::span<const std::string> inline_script_hashes);

[[nodiscard]] std::string policy_text(std::span<const CspDirective> directives);

// Refuses an empty policy, an empty or repeated directive name, a directive without sources, and
// a name or source holding white space, ";" or "," (which would change the policy's structure).
[[nodiscard]] std::expected<void, Error> check_policy(std::span<const CspDirective> directives);

}  // namespace qv::app::shell_config
