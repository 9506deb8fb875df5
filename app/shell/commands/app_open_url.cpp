// shell/commands/app_open_url.cpp - a fixed page per target key, opened in the browser.
#include "shell/commands/app_open_url.hpp"

#include "platform/ui_language.hpp"
#include "qv/log/log.hpp"

namespace qv::app::shell {
namespace {

constexpr log::Target kLog{"shell.commands"};

}  // namespace

std::optional<std::string> page_for_target(std::string_view target, std::string_view language, const WebLinks& links) {
  if (target == "terms") {
    const std::string_view lang = platform::is_supported_language(language) ? language : platform::kFallbackUiLanguage;
    return links.website_base_url + "/" + std::string(lang) + "/legal/terms/";
  }
  if (target == "agent_download") return links.api_base_url + "/v1/agent/download";
  if (target == "chrome_download") return links.chrome_download_url;
  if (target == "scripthookv") return links.scripthookv_url;
  if (target == "shvdn3") return links.shvdn3_url;
  return std::nullopt;
}

std::expected<json::Value, platform::CommandError> app_open_url(const OpenUrlArgs& args, const WebLinks& links,
                                                                UrlOpener& opener) {
  const std::optional<std::string> page = page_for_target(args.target, platform::current_ui_language(), links);
  if (!page) {
    kLog.warn("app.open_url.rejected", {{"target", args.target}});
    return std::unexpected(platform::CommandError::from_code("COMMON_VALIDATION_FAILED"));
  }
  std::expected<void, std::string> opened = opener.open_url(*page);
  if (!opened) {
    kLog.warn("app.open_url.failed", {{"target", args.target}, {"error", opened.error()}});
    return std::unexpected(platform::CommandError::from_code("COMMON_INTERNAL"));
  }
  return json::Value();
}

}  // namespace qv::app::shell
