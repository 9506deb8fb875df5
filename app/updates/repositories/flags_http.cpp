// updates/repositories/flags_http.cpp - reading "agent_auto_update".
#include "updates/repositories/flags_http.hpp"

#include <string>
#include <variant>

#include "auth/authed_request.hpp"
#include "platform/cloud/flags.hpp"
#include "qv/log/log.hpp"

namespace qv::app::updates {
namespace {

constexpr log::Target kLog{"updates"};

std::string error_text(const platform::AuthError& error) {
  struct Text {
    std::string operator()(const platform::AuthError::NotLoggedIn&) const { return "sin sesión"; }
    std::string operator()(const platform::AuthError::SessionEnded& e) const { return "sesión terminada: " + e.code; }
    std::string operator()(const platform::AuthError::Validation& e) const { return e.key; }
    std::string operator()(const platform::AuthError::Field& e) const { return e.field + ": " + e.rule; }
    std::string operator()(const platform::AuthError::Api& e) const { return e.error.debug(); }
    std::string operator()(const platform::AuthError::Local& e) const { return e.message; }
  };
  return std::visit(Text{}, error.value);
}

}  // namespace

boost::asio::awaitable<updates_core::AutoUpdateFlag> CloudFlagSource::auto_update() {
  platform::http::ApiClient api = api_;
  auto fetch = [api](std::string token) { return platform::cloud::fetch_flags(api, std::move(token)); };
  auto request = auth::authed_request(tokens_, std::move(fetch));
  auto answer = co_await std::move(request);
  if (!answer) {
    kLog.info("update.flag_unavailable", {{"error", error_text(answer.error())}});
    co_return updates_core::AutoUpdateFlag::Unavailable;
  }
  if (!answer->has_value()) co_return updates_core::AutoUpdateFlag::Unavailable;
  const auto flag = (*answer)->find(platform::cloud::flag::kAgentAutoUpdate);
  if (!flag) co_return updates_core::AutoUpdateFlag::Unavailable;
  co_return *flag ? updates_core::AutoUpdateFlag::On : updates_core::AutoUpdateFlag::Off;
}

}  // namespace qv::app::updates
