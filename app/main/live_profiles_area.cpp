// main/live_profiles_area.cpp - building the live-profile services and spawning their tasks.
#include "main/live_profiles_area.hpp"

#include <string>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "auth/auth_service.hpp"
#include "live_profiles/services/cloud_http.hpp"
#include "live_profiles/services/live_profiles_state.hpp"
#include "main/live_profiles_inputs.hpp"
#include "platform/clock.hpp"
#include "qv/log/log.hpp"

namespace qv::app::main {
namespace {

using namespace live_profiles;

constexpr log::Target kLog{"live_profiles"};

std::optional<std::string> signed_in_user(const auth::TokenManager& tokens) {
  const auth::SessionSummary* summary = tokens.session_state().summary();
  if (!summary) return std::nullopt;
  return summary->user_id;
}

boost::asio::awaitable<void> startup_task(std::shared_ptr<LiveProfilesState> state) {
  auto settings = co_await state->active->load_settings();
  if (settings) {
    state->runtime->start(settings->tts_timeout_ms);
  } else {
    kLog.warn("live_profiles.settings_failed", {{"code", settings.error().code}});
  }
  co_await state->active->reconcile();
}

// One sync each time a user signs in (or another user takes over).
boost::asio::awaitable<void> login_sync_task(std::shared_ptr<LiveProfilesState> state, auth::TokenManager tokens) {
  auto session = tokens.watch_session();
  std::optional<std::string> last_user = signed_in_user(tokens);
  if (last_user) co_await state->sync->sync();
  for (;;) {
    auto changed = co_await session.changed();
    if (!changed) co_return;
    const auth::SessionSummary* summary = changed->summary();
    std::optional<std::string> user = summary ? std::optional(summary->user_id) : std::nullopt;
    const bool signed_in = user && user != last_user;
    last_user = std::move(user);
    if (signed_in) co_await state->sync->sync();
  }
}

boost::asio::awaitable<void> agent_state_task(std::shared_ptr<LiveProfilesState> state, ControlInputs inputs) {
  for (;;) {
    auto flag = co_await inputs.next_live_actions_flag();
    if (!flag) co_return;
    state->live_actions->set_agent_flag(*flag);
  }
}

boost::asio::awaitable<void> connection_sync_task(std::shared_ptr<LiveProfilesState> state, ControlInputs inputs) {
  for (;;) {
    const bool connected = co_await inputs.next_connect();
    if (!connected) co_return;
    co_await state->sync->sync();
  }
}

// One background sync for each profile change the cloud announces.
boost::asio::awaitable<void> profile_message_task(ControlInputs inputs, std::function<void()> start_sync) {
  for (;;) {
    const bool changed = co_await inputs.next_profiles_changed();
    if (!changed) co_return;
    start_sync();
  }
}

}  // namespace

std::expected<void, std::string> ServiceLiveProfiles::start(StartupScope& scope) {
  const std::shared_ptr<auth::AuthService> auth = scope.managed.get<auth::AuthService>();
  if (!auth) return std::unexpected(std::string("sin servicio de sesión"));
  const std::shared_ptr<shell::AppState> app = scope.state;
  async::Runtime& runtime = scope.runtime;
  const auto now_ms = [] { return platform::now_ms(); };
  const ProfilesRepo repo(app->db, now_ms);

  const ControlInputs inputs = control_inputs(scope.managed);

  auto state = std::make_shared<LiveProfilesState>();
  state->runtime = std::make_shared<KeptRuntime>();
  state->live_actions = std::make_shared<LiveActionsSwitch>();
  if (inputs.live_actions_flag) {
    if (const std::optional<bool> flag = inputs.live_actions_flag()) state->live_actions->set_agent_flag(*flag);
  }
  state->cloud = std::make_shared<CloudProfilesClient>(auth->api, auth->tokens);
  state->active = std::make_shared<ActiveService>(repo, *app->events, *state->runtime, inputs.current_game);
  state->sync = std::make_shared<ProfileSync>(ProfileSyncParts{
      .repo = repo,
      .cloud = *state->cloud,
      .user_id = [tokens = auth->tokens] { return signed_in_user(tokens); },
      .events = *app->events,
      .live_actions = *state->live_actions,
      .active = *state->active,
      .now_ms = now_ms,
  });
  // The services hold references into the state, which lives in the managed state until exit.
  std::weak_ptr<ProfileSync> weak_sync = state->sync;
  std::function<void()> start_sync = [&runtime, weak_sync] {
    if (auto sync = weak_sync.lock()) {
      runtime.spawn([](std::shared_ptr<ProfileSync> running) -> boost::asio::awaitable<void> {
        co_await running->sync();
      }(std::move(sync)), "live_profiles.sync_after_change");
    }
  };
  state->profiles = std::make_shared<ProfilesService>(repo, *state->active, *app->events, now_ms, start_sync);

  runtime.spawn(startup_task(state), "live_profiles.startup");
  runtime.spawn(login_sync_task(state, auth->tokens), "live_profiles.login_sync");
  if (inputs.next_live_actions_flag) runtime.spawn(agent_state_task(state, inputs), "live_profiles.agent_state");
  if (inputs.next_connect) runtime.spawn(connection_sync_task(state, inputs), "live_profiles.connection_sync");
  if (inputs.next_profiles_changed) {
    runtime.spawn(profile_message_task(inputs, std::move(start_sync)), "live_profiles.profile_messages");
  }

  if (!scope.managed.manage("LiveProfilesState", state)) {
    return std::unexpected(std::string("ya hay un estado de perfiles en vivo registrado"));
  }
  return {};
}

}  // namespace qv::app::main
