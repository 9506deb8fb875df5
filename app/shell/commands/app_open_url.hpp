// shell/commands/app_open_url.hpp - the command `app_open_url`.
//
// Argument `target`, a key (never a URL), compared exactly:
//   "terms"            the website's legal terms in the UI language: <website>/<lang>/legal/terms/
//                      (a language outside the supported ten reads as "es")
//   "agent_download"   <api base URL>/v1/agent/download
//   "chrome_download", "scripthookv", "shvdn3"   the configured third-party pages
// The page opens in the default browser and the answer is null. An unknown target logs the
// warning "app.open_url.rejected" {target} and answers "COMMON_VALIDATION_FAILED"; a failing
// opener logs "app.open_url.failed" {target, error} and answers "COMMON_INTERNAL".
//
// Lives on: the caller's thread (the opener may wait for the shell's main thread).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/errors/command_error.hpp"
#include "qv/json/shape.hpp"
#include "qv/json/value.hpp"
#include "shell/app_facts.hpp"
#include "shell/url_opener.hpp"

namespace qv::app::shell {

struct OpenUrlArgs {
  std::string target;
};

constexpr auto json_shape(std::type_identity<OpenUrlArgs>) {
  return json::record<OpenUrlArgs>("OpenUrlArgs", json::field("target", &OpenUrlArgs::target));
}

// The page of a target in `language`; nullopt for an unknown target.
[[nodiscard]] std::optional<std::string> page_for_target(std::string_view target, std::string_view language,
                                                         const WebLinks& links);

// Opens the page of `args.target` in the current UI language.
[[nodiscard]] std::expected<json::Value, platform::CommandError> app_open_url(const OpenUrlArgs& args,
                                                                              const WebLinks& links, UrlOpener& opener);

}  // namespace qv::app::shell
