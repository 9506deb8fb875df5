// account/services/app_session_hooks.cpp - control channel and preferences around a session.
#include "account/services/app_session_hooks.hpp"

#include <utility>

#include "qv/log/log.hpp"

namespace qv::app::account {

namespace {

constexpr log::Target kLog{"app_state"};

boost::asio::awaitable<void> run_step(SessionHookParts::Step step) { co_await step(); }

boost::asio::awaitable<void> stop_then_start(SessionHookParts::Step stop, SessionHookParts::Step start) {
  co_await stop();
  co_await start();
}

}  // namespace

boost::asio::awaitable<void> AppSessionHooks::on_login() {
  parts_.spawn(run_step(parts_.start_control), kControlStartTask);
  auto synced = co_await parts_.sync_preferences();
  if (!synced) kLog.warn("preferences.sync_failed", {{"error", synced.error().display()}});
}

boost::asio::awaitable<void> AppSessionHooks::on_logout() {
  co_await parts_.stop_control();
  auto reset = co_await parts_.reset_preferences();
  if (!reset) kLog.warn("preferences.logout_reset_failed", {{"error", reset.error().display()}});
}

boost::asio::awaitable<void> AppSessionHooks::stop_capture() { co_await parts_.stop_capture(); }

void AppSessionHooks::restart_control() {
  parts_.spawn(stop_then_start(parts_.stop_control, parts_.start_control), kControlRestartTask);
}

boost::asio::awaitable<void> apply_ui_language(
    std::function<boost::asio::awaitable<std::expected<std::string, platform::PlatformError>>()> read_language,
    std::function<void(std::string_view)> set_language) {
  auto language = co_await read_language();
  if (language) set_language(*language);
}

}  // namespace qv::app::account
