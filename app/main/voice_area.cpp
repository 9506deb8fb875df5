// main/voice_area.cpp - building the voice service and spawning its tasks.
#include "main/voice_area.hpp"

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "auth/auth_service.hpp"
#include "capture/service/capture_service.hpp"
#include "platform/clock.hpp"
#include "qv/voice_audio/player.hpp"
#include "qv/voice_audio/pulse_host.hpp"
#include "voice/bridge.hpp"
#include "voice/catalog_source.hpp"
#include "voice/events.hpp"
#include "voice/init.hpp"
#include "voice/preheat.hpp"
#include "voice/quality.hpp"
#include "qv/voice_engine/hardware_probe.hpp"
#include "qv/voice_runtime/runtime/status.hpp"
#include "voice/service.hpp"

namespace qv::app::main {
namespace {

// The quality step 2 s after a live ended.
boost::asio::awaitable<void> quality_after_live(voice::QualityTuning tuning, settings::SettingsRepository repo,
                                                async::Runtime& runtime, async::Clock& clock) {
  // Suspends the coroutine rather than holding a thread. `tuning` and `repo` were taken by value
  // and live in the coroutine's frame across the wait; `runtime` and `clock` are references and
  // must outlive it.
  co_await clock.sleep_for(2000);
  // Named first: GCC 12 mishandles temporaries in an awaited expression.
  auto step = voice::run_quality_auto(std::move(tuning), std::move(repo), runtime);
  (void)co_await std::move(step);
}

// Each preview opens a player of its own on the sound server.
voice::PreviewOutput pulse_previews() {
  // Created once and shared by every preview: the returned function holds the host, so it lives as
  // long as that function or a copy of it.
  std::shared_ptr<voice_audio::AudioHost> host = voice_audio::make_pulse_host();
  return [host](const voice_audio::DeviceSelector& device, float volume)
             -> std::expected<std::unique_ptr<voice_audio::AudioOutput>, voice_core::VoiceError> {
    auto player = voice_audio::open_output(*host, device, volume);
    if (!player) return std::unexpected(player.error());
    // Handed over as the general output type, with the caller as sole owner. A failed open has
    // already returned the player's error.
    return std::unique_ptr<voice_audio::AudioOutput>(std::move(*player));
  };
}

// Starts the catalogue refreshes over the session, when the agent has one.
std::function<void()> catalog_task_starter(std::shared_ptr<auth::AuthService> auth,
                                           std::weak_ptr<voice::VoiceService> service, async::Runtime& runtime) {
  // Gives an empty function when there is no session. Whoever receives it must test it before
  // calling, since calling an empty `std::function` throws.
  if (!auth) return {};
  // Holds the session service strongly but the voice service weakly, so the catalogue task does
  // not keep the voice service alive.
  return [auth = std::move(auth), service = std::move(service), &runtime] {
    // Once the voice service is gone the lock yields null and a refresh does nothing. The
    // refresh's own result is ignored.
    auto refresh = [service] {
      if (const std::shared_ptr<voice::VoiceService> voice = service.lock()) (void)voice->refresh_catalog();
    };
    runtime.spawn(voice::catalog_source_task(auth->tokens.watch_session(), std::move(refresh), runtime),
                  "voice.catalog_source");
  };
}

}  // namespace

std::expected<void, std::string> ServiceVoice::start(StartupScope& scope) {
  const std::shared_ptr<shell::AppState> state = scope.state;
  if (!state) return std::unexpected(std::string("sin estado de la aplicación"));
  // The same object goes to the service and to its event sink, so both work with one set of
  // listeners.
  auto listeners = std::make_shared<voice::ActionListeners>();
  voice::VoiceServiceOptions options;
  options.data_dir = state->folders.data_dir / "voice";
  options.listeners = listeners;
  options.sink = std::make_shared<voice::UiEventSink>(state->events, listeners);
  options.ui_events = state->events;
  options.preview_output = pulse_previews();
  const std::shared_ptr<auth::AuthService> auth = scope.managed.get<auth::AuthService>();
  // Without a session the service gets no catalogue source, and `start_catalog` below is empty as
  // well, so no refresh task is started.
  if (auth) options.catalog_source = std::make_shared<voice::ApiCatalogSource>(*auth, scope.runtime);
  options.model_base_url = models_base_;
  options.runtime_starter = [](voice_runtime::RuntimeConfig config, std::shared_ptr<voice_runtime::EventSink> sink) {
    return voice_runtime::start_runtime(std::move(config), std::move(sink));
  };
  // Must come before `options` is moved into the service, because it still reads
  // `options.data_dir`.
  preheats_ = std::make_shared<voice::Preheats>(scope.clock, options.data_dir, [](voice_runtime::VoiceRuntime& runtime) { voice_runtime::emit_status(runtime); });
  // Captures the shared pointer instead of `this`, so the callback stays valid whatever happens to
  // this object.
  options.preheat = [preheats = preheats_](voice::RuntimeHandle runtime, voice::VoicePrefs prefs, unsigned delay_s) {
    preheats->spawn(std::move(runtime), std::move(prefs), delay_s);
  };
  auto service = std::make_shared<voice::VoiceService>(std::move(options));
  // A duplicate registration returns before any task is spawned and before `service_` is set.
  // `stop()` then has only `preheats_` to stop.
  if (!scope.managed.manage("voice", service)) return std::unexpected(std::string("servicio de voz ya registrado"));
  (void)scope.managed.manage<voice::VoicePort>("voice_port", service);
  service_ = service;

  // The hardware probe is wrapped in a function, so it runs when the tuning asks for it and not
  // during start-up. The init task and the after-live step each receive a copy of this tuning.
  const voice::QualityTuning tuning{service, [] { return voice_engine::probe_hardware(); }, state->events};
  // Named first: GCC 12 mishandles temporaries in a coroutine call's arguments.
  std::function<void()> start_catalog = catalog_task_starter(auth, service, scope.runtime);
  scope.runtime.spawn(voice::voice_init_task(tuning, state->settings_repository, scope.runtime, std::move(start_catalog)),
                      "voice.init");
  // Looked up once, so capture must be registered before this step. Otherwise neither the bridge
  // nor the quality step after a live is set up, and `start` still succeeds.
  if (const auto capture = scope.managed.get<capture::CaptureService>()) {
    // Copies the tuning and the repository but refers to the runtime and the clock, which must
    // outlive the bridge that keeps this callback.
    auto after_live = [&runtime = scope.runtime, &clock = scope.clock, tuning, repo = state->settings_repository] {
      // Spawned as a task of its own, so the bridge does not sit through the 2 s wait before
      // handling further events.
      runtime.spawn(quality_after_live(tuning, repo, runtime, clock), "voice.quality_after_live");
    };
    scope.runtime.spawn(voice::voice_bridge_task(capture->bus(), voice::VoiceBridge(service, std::move(after_live)),
                                                 [] { return platform::now_ms(); }),
                        "voice.bridge");
  }
  return {};
}

// Can be called when `start` failed or never ran, as both pointers are tested. Preheats stop
// first, so that they are told to end before the service they work for is stopped.
void ServiceVoice::stop() {
  if (preheats_) preheats_->stop();
  if (service_) service_->stop();
}

}  // namespace qv::app::main
