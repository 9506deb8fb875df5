// main/capture_area.cpp - the capture service over Chrome, its gates over the auth service, and the feed.
#include "main/capture_area.hpp"

#include <optional>
#include <utility>
#include <variant>

#include "auth/auth_service.hpp"
#include "auth/authed_request.hpp"
#include "capture/gates/flags_gate.hpp"
#include "capture/gates/ownership_logout.hpp"
#include "capture/gates/session_watch.hpp"
#include "capture/live_activity.hpp"
#include "capture/runner/devtools_ports.hpp"
#include "capture/service/capture_service.hpp"
#include "capture/service/shutdown_capture.hpp"
#include "capture/ui_feed.hpp"
#include "main/agent_context.hpp"
#include "main/ownership_verifier_area.hpp"
#include "platform/cloud/flags.hpp"
#include "qv/async/block_on.hpp"
#include "qv/tiktok_capture/browser/chrome_discovery.hpp"
#include "qv/tiktok_capture/capture_bus.hpp"

namespace qv::app::main {
namespace {

constexpr std::string_view kProfileFolder = "chrome-profile";

capture::SessionView session_view(const auth::SessionState& state) {
  using Phase = capture::SessionView::Phase;
  if (const auto* signed_in = std::get_if<auth::SessionState::Authenticated>(&state.value)) {
    return {Phase::Authenticated, signed_in->summary.user_id};
  }
  if (const auto* changing = std::get_if<auth::SessionState::PasswordChangeRequired>(&state.value)) {
    return {Phase::PasswordChangeRequired, changing->summary.user_id};
  }
  return {};
}

using SessionViewOf = capture::SessionView (*)(const auth::SessionState&);
using AuthSessionWatch = capture::MappedSessionWatch<auth::SessionState, SessionViewOf>;

std::unique_ptr<capture::SessionWatch> watch_session(const auth::AuthService& service) {
  return std::make_unique<AuthSessionWatch>(service.tokens.watch_session(), &session_view);
}

// "/v1/flags/me" for the signed-in user, renewed once on an expired token.
class AuthedFlags final : public capture::FlagsSource {
 public:
  AuthedFlags(auth::TokenManager tokens, platform::http::ApiClient api) : tokens_(std::move(tokens)), api_(std::move(api)) {}

  boost::asio::awaitable<std::expected<std::optional<platform::cloud::FlagsResponse>, platform::AuthError>> fetch_flags()
      override {
    auto attempt = [api = api_](std::string token) { return platform::cloud::fetch_flags(api, std::move(token)); };
    auto flags = co_await auth::authed_request(tokens_, std::move(attempt));
    co_return flags;
  }

 private:
  auth::TokenManager tokens_;
  platform::http::ApiClient api_;
};

// The gates' tasks own what their loops work with.
boost::asio::awaitable<void> flags_gate_task(std::unique_ptr<capture::SessionWatch> session,
                                             std::unique_ptr<capture::FlagsSource> flags, capture::CaptureGate gate) {
  co_await capture::run_flags_gate(*session, *flags, std::move(gate));
}

boost::asio::awaitable<void> ownership_logout_task(std::unique_ptr<capture::SessionWatch> session,
                                                   std::shared_ptr<capture::OwnershipCache> cache) {
  co_await capture::run_ownership_logout(*session, *cache);
}

}  // namespace

CaptureSite capture_site(const shell::EnvLookup& env) {
  const std::optional<std::string> requested = env(kTiktokBaseUrlVariable);
  if (!requested) return {};
  const std::optional<std::string> loopback = loopback_api_override(*requested);
  if (!loopback) return {};
  return CaptureSite{*loopback, *loopback};
}

std::expected<void, std::string> ServiceCapture::start_gates(StartupScope& scope) {
  const std::shared_ptr<auth::AuthService> auth = scope.managed.get<auth::AuthService>();
  if (!auth) return {};
  scope.runtime.spawn(flags_gate_task(watch_session(*auth), std::make_unique<AuthedFlags>(auth->tokens, auth->api), gate_),
                      "capture.flags_gate");
  if (std::shared_ptr<capture::OwnershipVerifier> verifier = ownership_verifier(scope.managed, scope.clock)) {
    scope.runtime.spawn(ownership_logout_task(watch_session(*auth), std::move(verifier)), "capture.ownership_logout");
  }
  return {};
}

std::expected<void, std::string> ServiceCapture::start(StartupScope& scope) {
  std::shared_ptr<capture::OwnershipPort> ownership = make_ownership_(scope);
  if (!ownership) return std::unexpected(std::string("sin comprobación de propiedad de la cuenta de TikTok"));
  const std::shared_ptr<shell::AppState> state = scope.state;
  tiktok_capture::CaptureBus bus(tiktok_capture::CaptureBus::kCapacity);

  capture::CaptureServiceOptions options;
  options.executor = scope.runtime.executor();
  options.clock = &scope.clock;
  options.bus = bus;
  options.gate = gate_;
  options.settings.launch.profile_dir = state->folders.app_dir / kProfileFolder;
  options.settings.tiktok_origin = site_.tiktok_origin;
  options.settings.cloud_base_url = state->api.base_url();
  options.ports.launcher = std::make_shared<capture::DevToolsChromeLauncher>(scope.clock);
  options.ports.ownership = std::move(ownership);
  options.ports.start_gift_catalogue = capture::devtools_gift_catalogue(scope.runtime.executor(), site_.webcast_origin);
  options.locate_chrome = [] { return tiktok_capture::find_chrome(tiktok_capture::platform_chrome_search()); };
  auto service = std::make_shared<capture::CaptureService>(std::move(options));

  const std::shared_ptr<capture::LiveActivity> live_activity = scope.managed.get_or_manage<capture::LiveActivity>(
      "LiveActivity", [] { return std::make_shared<capture::LiveActivity>(); });
  capture::UiFeedOptions feed{state->events, [gate = gate_] { return gate.observer_allowed(); }, *live_activity,
                              &scope.clock};
  scope.runtime.spawn(capture::run_capture_ui_feed(bus, std::move(feed)), "capture.ui_feed");

  if (!scope.managed.manage("CaptureService", service)) {
    return std::unexpected(std::string("ya hay un servicio de captura registrado"));
  }
  runtime_ = &scope.runtime;
  service_ = std::move(service);
  return {};
}

void ServiceCapture::shutdown(std::chrono::milliseconds bound) {
  if (!service_ || runtime_ == nullptr) return;
  async::block_on(*runtime_, capture::shutdown_capture(*service_, bound.count()));
}

boost::asio::awaitable<void> stop_registered_capture(std::shared_ptr<capture::CaptureService> service) {
  if (!service) co_return;
  co_await service->stop_capture();
}

}  // namespace qv::app::main
