// voice/init.cpp - loading the settings and starting the first runtime.
#include "voice/init.hpp"

#include <exception>
#include <string>
#include <utility>

#include "qv/log/log.hpp"
#include "qv/log/path_redaction.hpp"
#include "voice/service.hpp"
#include "voice/settings.hpp"

namespace qv::app::voice {
namespace {

// Runs voice start-up as one coroutine: load the settings, start and install a runtime on the
// blocking pool, then tune the quality and schedule a preheat. A start failure, returned or
// thrown, ends up as text in one result that decides which steps follow.
constexpr log::Target kLog{"voice"};

}  // namespace

boost::asio::awaitable<void> voice_init_task(QualityTuning tuning, settings::SettingsRepository repo,
                                             async::Runtime& runtime, std::function<void()> start_catalog_task) {
  // Kept apart because `tuning` is moved into the quality step, while the service is still needed
  // for the preheat.
  const std::shared_ptr<VoiceService> service = tuning.service;
  // Each awaitable is named first: GCC 12 mishandles temporaries in an awaited expression.
  auto loading = load_voice_settings(repo);
  VoicePrefs loaded = co_await std::move(loading);
  std::expected<void, std::string> started;
  try {
    auto starting = runtime.run_blocking([service, loaded]() -> std::expected<void, std::string> {
      VoicePrefs prefs = VoicePrefs::normalize(loaded);
      auto runtime_started = service->start(prefs);
      // `start` must come first, since the settings are moved away here; a failed start is only
      // examined by `install`, after they are stored.
      service->replace_settings(std::move(prefs));
      auto installed = service->install(std::move(runtime_started));
      if (!installed) return std::unexpected(installed.error().display());
      return {};
    });
    started = co_await std::move(starting);
  } catch (const std::exception& error) {
    started = std::unexpected(std::string(error.what()));
  }
  if (!started) {
    kLog.error("voice.init_failed", {{"error", started.error()}});
    if (start_catalog_task) start_catalog_task();
    co_return;
  }
  kLog.info("voice.init", {{"data_dir", log::to_redacted_string(service->data_dir())}});
  auto tuning_step = run_quality_auto(std::move(tuning), std::move(repo), runtime);
  (void)co_await std::move(tuning_step);
  if (start_catalog_task) start_catalog_task();
  // The handle and settings are read again because the quality step may have restarted the runtime
  // at another quality.
  if (RuntimeHandle running = service->runtime()) {
    service->spawn_preheat(std::move(running), service->settings(), kStartupPreheatDelayS);
  }
}

}  // namespace qv::app::voice
