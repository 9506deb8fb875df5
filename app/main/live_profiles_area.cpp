// main/live_profiles_area.cpp - building the live-profile services and spawning their tasks.
#include "main/live_profiles_area.hpp"

#include <string>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "auth/auth_service.hpp"
#include "capture/service/capture_service.hpp"
#include "live_profiles/commands/runtime_commands.hpp"
#include "live_profiles/services/bridge.hpp"
#include "live_profiles/services/cloud_http.hpp"
#include "live_profiles/services/live_profiles_state.hpp"
#include "live_profiles/services/live_runtime.hpp"
#include "live_profiles/services/live_start.hpp"
#include "live_profiles/services/sound_desk.hpp"
#include "live_profiles/services/status_sink.hpp"
#include "live_profiles/services/tts_actions.hpp"
#include "live_profiles/services/voice_apply.hpp"
#include "main/live_profiles_inputs.hpp"
#include "platform/ui_language.hpp"
#include "qv/async/block_on.hpp"
#include "qv/i18n/translate.hpp"
#include "qv/keys_inject/xtest_backend.hpp"
#include "qv/shell/dialogs.hpp"
#include "qv/local_api/state.hpp"
#include "qv/live_actions/orchestrator_loop.hpp"
#include "voice/voice_port.hpp"
#include "platform/clock.hpp"
#include "qv/log/log.hpp"

namespace qv::app::main {
namespace {

using namespace live_profiles;

constexpr log::Target kLog{"live_profiles"};

std::optional<std::string> signed_in_user(const auth::TokenManager& tokens) {
  // The summary points into the state, which must outlive it.
  const auth::SessionState state = tokens.session_state();
  const auth::SessionSummary* summary = state.summary();
  if (!summary) return std::nullopt;
  return summary->user_id;
}

// The action-speech timeout of the stored settings, 3000 ms when they cannot be read.
std::uint32_t startup_tts_timeout(StartupScope& scope, ActiveService& active) {
  auto settings = async::block_on(scope.runtime, active.load_settings());
  if (settings) return settings->tts_timeout_ms;
  kLog.warn("live_profiles.settings_failed", {{"code", settings.error().code}});
  return kDefaultTtsTimeoutMs;
}

// Speech over the voice service's port, or, without a voice service, speech that fails
// "VOICE_ENGINE_INIT".
OrchestratorFactory orchestrator_factory(std::shared_ptr<live_actions::OrchestratorSink> sink,
                                         std::shared_ptr<voice::VoicePort> voice) {
  return [sink = std::move(sink), voice = std::move(voice)](
             std::uint32_t tts_timeout_ms) -> std::expected<OrchestratorPtr, std::string> {
    live_actions::OrchestratorSetup setup;
    setup.backend = keys_inject::new_input_backend();
    if (voice) {
      setup.voice_source = tts_actions_source(voice);
    } else {
      setup.voice_source = [](live_actions::CommandSender commands) {
        return live_actions::VoiceEngineInitError{}.link(std::move(commands));
      };
    }
    setup.sink = sink;
    setup.tts_timeout_ms = tts_timeout_ms;
    auto started = live_actions::start_orchestrator(std::move(setup));
    if (!started) return std::unexpected(std::move(started.error()));
    return std::make_shared<live_actions::OrchestratorHandle>(std::move(*started));
  };
}

// The capture service as the live-start service sees it.
class CaptureStartPort final : public LiveCapturePort {
 public:
  explicit CaptureStartPort(std::shared_ptr<capture::CaptureService> capture) : capture_(std::move(capture)) {}
  [[nodiscard]] tiktok_capture::CaptureState state() const override { return capture_->status().state; }
  [[nodiscard]] boost::asio::awaitable<std::optional<std::string>> start() override {
    auto started = co_await capture_->start(capture::StartCaptureRequest{});
    if (started) co_return std::nullopt;
    co_return std::string(started.error().code());
  }

 private:
  std::shared_ptr<capture::CaptureService> capture_;
};

void install_live_start(StartupScope& scope, const ControlInputs& inputs, const std::shared_ptr<ActiveService>& active,
                        const std::shared_ptr<capture::CaptureService>& capture) {
  const auto api = scope.managed.get<local_api::LocalApiState>();
  if (!api) return;
  auto service = std::make_shared<LiveStartService>(LiveStartParts{
      .capture = capture ? std::make_shared<CaptureStartPort>(capture) : nullptr,
      .current_live_id = [current = inputs.current_live]() -> std::optional<std::string> {
        if (!current) return std::nullopt;
        std::optional<text::Uuid> live = current();
        if (!live) return std::nullopt;
        return live->to_string();
      },
      .allowed = [active] { return active->allow_games_start_live(); },
      .events = *scope.state->events,
  });
  if (!api->live_starter.set(std::move(service))) kLog.warn("local_api.live_start.already_set");
}

// The desktop shell's file dialog for profile files, titled and filtered in the UI's language.
ProfileFiles profile_files(StartupScope& scope) {
  ProfileFiles files;
  files.blocking = &scope.runtime;
  files.pick = [&shell = scope.shell](ProfileFileDialog dialog,
                                      std::string default_name) -> boost::asio::awaitable<std::optional<std::filesystem::path>> {
    const std::string language = platform::current_ui_language();
    qv::shell::FileDialogOptions options;
    options.kind = dialog == ProfileFileDialog::Save ? qv::shell::FileDialogKind::SaveFile
                                                     : qv::shell::FileDialogKind::OpenFile;
    if (dialog == ProfileFileDialog::Sound) {
      options.title = i18n::translate(language, "agent:live_profiles.sound.pick_title");
      options.filters.push_back(qv::shell::FileFilter{i18n::translate(language, "agent:live_profiles.sound.filter"),
                                                      {"wav", "mp3", "ogg"}});
    } else {
      options.title = i18n::translate(language, dialog == ProfileFileDialog::Save
                                                    ? "agent:live_profiles.files.export_title"
                                                    : "agent:live_profiles.files.import_title");
      options.filters.push_back(qv::shell::FileFilter{i18n::translate(language, "agent:live_profiles.files.filter"),
                                                      {std::string(kProfileFileExtension)}});
    }
    options.default_name = std::move(default_name);
    auto [tx, rx] = async::oneshot<std::optional<std::filesystem::path>>();
    shell.show_file_dialog(std::move(options), [tx = std::move(tx)](std::optional<std::filesystem::path> path) mutable {
      tx.send(std::move(path));
    });
    std::optional<std::optional<std::filesystem::path>> chosen = co_await rx.recv();
    co_return chosen ? std::move(*chosen) : std::nullopt;
  };
  return files;
}

boost::asio::awaitable<void> startup_task(std::shared_ptr<LiveProfilesState> state) {
  co_await state->active->reconcile();
}

boost::asio::awaitable<void> bridge_task(tiktok_capture::CaptureBus bus, std::shared_ptr<LiveBridge> bridge,
                                         async::Clock& clock) {
  tiktok_capture::CaptureBus::Receiver events = co_await bus.subscribe();
  co_await run_bridge(std::move(events), std::move(bridge), clock);
}

boost::asio::awaitable<void> live_game_task(tiktok_capture::CaptureBus bus, std::shared_ptr<ActiveService> active) {
  tiktok_capture::CaptureBus::Receiver events = co_await bus.subscribe();
  co_await run_live_game(std::move(events), std::move(active));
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
  state->events = app->events;
  state->files = profile_files(scope);
  state->live_actions = std::make_shared<LiveActionsSwitch>();
  const std::shared_ptr<voice::VoicePort> voice = scope.managed.get<voice::VoicePort>();
  std::shared_ptr<SoundDesk> desk;
  if (voice) {
    // A desk registered earlier stays; the new one is dropped.
    static_cast<void>(scope.managed.manage("SoundDesk", SoundDesk::create(voice, scope.clock)));
    desk = scope.managed.get<SoundDesk>();
  } else {
    kLog.warn("live_profiles.no_voice");
  }
  state->runtime = std::make_shared<LiveRuntime>(orchestrator_factory(std::make_shared<UiStatusSink>(*app->events), voice),
                                                 keys_inject::new_input_backend(), scope.clock,
                                                 [live_actions = state->live_actions] { return live_actions->on(); });
  live_runtime_ = state->runtime;
  if (voice && desk) {
    auto started = start_live_voice(std::make_shared<LiveVoiceBridge>(voice, desk));
    if (started) {
      state->runtime->set_live_voice(std::move(started->jobs));
      live_voice_ = std::move(started->thread);
    } else {
      kLog.error("live_profiles.voice_thread_failed", {{"error", started.error()}});
    }
  }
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
  state->runtime->start(startup_tts_timeout(scope, *state->active));

  const auto capture = scope.managed.get<capture::CaptureService>();
  install_live_start(scope, inputs, state->active, capture);
  if (capture && inputs.current_live) {
    auto bridge = std::make_shared<LiveBridge>(BridgeParts{
        .current_live_id = inputs.current_live,
        .feed = state->runtime,
        .test_mode = [runtime = std::weak_ptr(state->runtime)] {
          const auto held = runtime.lock();
          return held && held->in_test_mode();
        },
    });
    runtime.spawn(bridge_task(capture->bus(), std::move(bridge), scope.clock), "live_profiles.bridge");
    runtime.spawn(live_game_task(capture->bus(), state->active), "live_profiles.live_game");
  } else {
    kLog.error("live_profiles.init.no_capture");
  }

  runtime.spawn(startup_task(state), "live_profiles.startup");
  if (inputs.current_game) {
    runtime.spawn(run_game_watch(inputs.current_game, state->active, scope.clock), "live_profiles.game_watch");
  }
  runtime.spawn(login_sync_task(state, auth->tokens), "live_profiles.login_sync");
  if (inputs.next_live_actions_flag) runtime.spawn(agent_state_task(state, inputs), "live_profiles.agent_state");
  if (inputs.next_connect) runtime.spawn(connection_sync_task(state, inputs), "live_profiles.connection_sync");
  if (inputs.next_profiles_changed) {
    runtime.spawn(profile_message_task(inputs, std::move(start_sync)), "live_profiles.profile_messages");
  }

  if (!scope.managed.manage("LiveProfilesState", state)) {
    return std::unexpected(std::string("ya hay un estado de perfiles en vivo registrado"));
  }
  runtime_ = &scope.runtime;
  kLog.info("live_profiles.init");
  return {};
}

ServiceLiveProfiles::~ServiceLiveProfiles() {
  // Closing the live-voice queue lets its thread end before it is joined.
  if (live_runtime_) live_runtime_->set_live_voice(std::nullopt);
}

void ServiceLiveProfiles::stop() {
  if (!runtime_ || !live_runtime_) return;
  const std::uint64_t ended = async::block_on(*runtime_, emergency_stop(*live_runtime_));
  live_runtime_->set_live_voice(std::nullopt);
  if (live_voice_.joinable()) live_voice_.join();
  kLog.info("live_profiles.stopped", {{"runs", ended}});
}

}  // namespace qv::app::main
