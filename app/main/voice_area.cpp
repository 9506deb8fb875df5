// main/voice_area.cpp - building the voice service and spawning its tasks.
#include "main/voice_area.hpp"

#include <string>
#include <utility>

#include "capture/service/capture_service.hpp"
#include "platform/clock.hpp"
#include "voice/bridge.hpp"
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
  co_await clock.sleep_for(2000);
  // Named first: GCC 12 mishandles temporaries in an awaited expression.
  auto step = voice::run_quality_auto(std::move(tuning), std::move(repo), runtime);
  (void)co_await std::move(step);
}

}  // namespace

std::expected<void, std::string> ServiceVoice::start(StartupScope& scope) {
  const std::shared_ptr<shell::AppState> state = scope.state;
  if (!state) return std::unexpected(std::string("sin estado de la aplicación"));
  auto listeners = std::make_shared<voice::ActionListeners>();
  voice::VoiceServiceOptions options;
  options.data_dir = state->folders.data_dir / "voice";
  options.listeners = listeners;
  options.sink = std::make_shared<voice::UiEventSink>(state->events, listeners);
  options.runtime_starter = [models_base = models_base_](voice_runtime::RuntimeConfig config,
                                                         std::shared_ptr<voice_runtime::EventSink> sink) {
    config.model_base_url = models_base;
    return voice_runtime::start_runtime(std::move(config), std::move(sink));
  };
  preheats_ = std::make_shared<voice::Preheats>(scope.clock, options.data_dir, [](voice_runtime::VoiceRuntime& runtime) { voice_runtime::emit_status(runtime); });
  options.preheat = [preheats = preheats_](voice::RuntimeHandle runtime, voice::VoicePrefs prefs, unsigned delay_s) {
    preheats->spawn(std::move(runtime), std::move(prefs), delay_s);
  };
  auto service = std::make_shared<voice::VoiceService>(std::move(options));
  if (!scope.managed.manage("voice", service)) return std::unexpected(std::string("servicio de voz ya registrado"));
  (void)scope.managed.manage<voice::VoicePort>("voice_port", service);
  service_ = service;

  const voice::QualityTuning tuning{service, [] { return voice_engine::probe_hardware(); }, state->events};
  scope.runtime.spawn(voice::voice_init_task(tuning, state->settings_repository, scope.runtime), "voice.init");
  if (const auto capture = scope.managed.get<capture::CaptureService>()) {
    auto after_live = [&runtime = scope.runtime, &clock = scope.clock, tuning, repo = state->settings_repository] {
      runtime.spawn(quality_after_live(tuning, repo, runtime, clock), "voice.quality_after_live");
    };
    scope.runtime.spawn(voice::voice_bridge_task(capture->bus(), voice::VoiceBridge(service, std::move(after_live)),
                                                 [] { return platform::now_ms(); }),
                        "voice.bridge");
  }
  return {};
}

void ServiceVoice::stop() {
  if (preheats_) preheats_->stop();
  if (service_) service_->stop();
}

}  // namespace qv::app::main
