// main/preferences_area.cpp - the preferences service over the auth service's session and requests.
#include "main/preferences_area.hpp"

#include <memory>
#include <optional>
#include <utility>

#include "auth/auth_service.hpp"
#include "auth/authed_request.hpp"
#include "platform/clock.hpp"
#include "preferences/account_port.hpp"
#include "preferences/preferences_service.hpp"

namespace qv::app::main {
namespace {

// The signed-in user and the renewed cloud calls, from the auth service once it is registered.
class AuthAccount final : public preferences::AccountPort {
 public:
  // Makes the preferences service on first use and ties it to the session in both directions: the
  // service asks for the signed-in user and sends cloud calls through the auth service, while
  // login and logout reach back to sync or reset it. Each side looks the other up when it is
  // called, so neither has to be registered first. A missing auth service counts as signed out.
  explicit AuthAccount(shell::ManagedState& managed) : managed_(managed) {}

  std::optional<std::string> signed_in_user_id() const override {
    const std::shared_ptr<auth::AuthService> service = managed_.get<auth::AuthService>();
    if (!service) return std::nullopt;
    const auth::SessionState state = service->tokens.session_state();
    const auth::SessionSummary* summary = state.summary();
    if (summary == nullptr) return std::nullopt;
    return summary->user_id;
  }

  boost::asio::awaitable<preferences::PreferencesAnswer> authed(preferences::PreferencesCall call) override {
    // The reference stays in the coroutine's frame, so the token manager lives until the awaited
    // request ends.
    const std::shared_ptr<auth::AuthService> service = managed_.get<auth::AuthService>();
    // Nothing is sent in this case, and the caller sees the same error type as for any failed
    // sign-in check.
    if (!service) co_return std::unexpected(platform::AuthError{platform::AuthError::NotLoggedIn{}});
    auto answer = co_await auth::authed_request(service->tokens, std::move(call));
    co_return answer;
  }

 private:
  // A plain reference, since the managed state holds the service that owns this account and an
  // owning pointer would close a cycle. It must outlive the account.
  shell::ManagedState& managed_;
};

}  // namespace

boost::asio::awaitable<std::expected<std::string, std::string>> ServicePreferences::ui_language(StartupScope& scope) {
  const std::shared_ptr<shell::AppState> state = scope.state;
  shell::ManagedState& managed = scope.managed;
  // A repeated call gets the registered service back, with the parts it was first made with.
  const std::shared_ptr<preferences::PreferencesService> service =
      managed.get_or_manage<preferences::PreferencesService>("PreferencesService", [&] {
        return std::make_shared<preferences::PreferencesService>(preferences::PreferencesParts{
            .settings = state->settings_repository,
            .rows = preferences::PreferencesRepository(state->db),
            .api = state->api,
            .account = std::make_shared<AuthAccount>(managed),
            .events = state->events,
            .now_ms = [] { return platform::now_ms(); },
        });
      });
  auto effective = co_await service->get();
  if (!effective) co_return std::unexpected(effective.error().display());
  co_return effective->language;
}

boost::asio::awaitable<std::expected<void, platform::PlatformError>> ManagedPreferencesSync::after_login() {
  const std::shared_ptr<preferences::PreferencesService> service = managed_.get<preferences::PreferencesService>();
  // Without a preferences service there is nothing to sync, and success keeps that from counting
  // as a login failure.
  if (!service) co_return std::expected<void, platform::PlatformError>{};
  auto synced = co_await service->sync_after_login();
  co_return synced;
}

boost::asio::awaitable<std::expected<void, platform::PlatformError>> ManagedPreferencesSync::after_logout() {
  const std::shared_ptr<preferences::PreferencesService> service = managed_.get<preferences::PreferencesService>();
  // Likewise a success: no service means no preferences to reset.
  if (!service) co_return std::expected<void, platform::PlatformError>{};
  auto reset = co_await service->reset_after_logout();
  co_return reset;
}

}  // namespace qv::app::main
