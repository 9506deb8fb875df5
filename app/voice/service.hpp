// voice/service.hpp - the application-side owner of the voice runtime.
//
// `VoiceService` keeps the voice settings in force, starts the runtime through the starter the
// setup step hands it, restarts it when the output device, the compute device or the quality
// changes (or when none runs) and applies every other change to the running runtime in place,
// remembers why the last start failed, retires cloned voices at every start and lays the
// remembered live-profile voice over every runtime it starts. A restart that fails keeps the old
// runtime and the old settings. Every runtime it starts gets the same event sink and the same
// locks of "presets.json" and "voices/active.json". It implements `VoicePort` for live profiles and the local API.
//
//   auto service = std::make_shared<VoiceService>(options);
//   service->replace_settings(prefs);
//   (void)service->install(service->start(prefs));
//
// Lives on: any thread. The runtime slot's lock is held only to copy or swap the handle, the
// settings and live-profile locks only to copy or replace their value; `apply_lock` serialises
// whole settings changes (its holder runs on the blocking pool). Runtime calls block: never on
// an asynchronous worker.
// Errors: qv::voice_core::VoiceError.
#pragma once

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "qv/json/value.hpp"
#include "qv/voice_runtime/runtime/voice_runtime.hpp"
#include "platform/events.hpp"
#include "qv/voice_runtime/catalog/catalog_refresh.hpp"
#include "voice/events.hpp"
#include "voice/preview.hpp"
#include "voice/settings.hpp"
#include "voice/voice_port.hpp"

namespace qv::app::voice {

// The wall clock, in Unix milliseconds (the presets' times).
[[nodiscard]] std::int64_t wall_ms();

using RuntimeHandle = std::shared_ptr<voice_runtime::VoiceRuntime>;
using RuntimeStarter = std::function<std::expected<RuntimeHandle, voice_core::VoiceError>(
    voice_runtime::RuntimeConfig config, std::shared_ptr<voice_runtime::EventSink> sink)>;
// Starts preheating `runtime` for `prefs` after `delay_s` seconds, on a thread of its own.
using PreheatStarter = std::function<void(RuntimeHandle runtime, VoicePrefs prefs, unsigned delay_s)>;

struct VoiceServiceOptions {
  std::filesystem::path data_dir;  // "<data>/voice"
  RuntimeStarter runtime_starter;
  std::shared_ptr<voice_runtime::EventSink> sink;  // none: the runtime's events are dropped
  std::shared_ptr<ActionListeners> listeners;
  PreheatStarter preheat;  // none: turning the reader on preheats nothing
  PreviewOutput preview_output;  // none: previews fail with AudioDevice
  std::shared_ptr<voice_runtime::CatalogSource> catalog_source;  // installed on every runtime it starts
  std::shared_ptr<platform::UiEventSink> ui_events;  // "voice://catalog" and "voice://presets"; none: dropped
  std::optional<std::string> model_base_url;  // model downloads from this origin instead of the catalogue's
};

class VoiceService final : public VoicePort {
 public:
  explicit VoiceService(VoiceServiceOptions options);
  ~VoiceService() override;
  VoiceService(const VoiceService&) = delete;
  VoiceService& operator=(const VoiceService&) = delete;

  // The running runtime; null when none runs.
  [[nodiscard]] RuntimeHandle runtime() const;
  // The running runtime, else the last start error, else EngineInit "la voz no está disponible:
  // todavía no se inicializó".
  [[nodiscard]] std::expected<RuntimeHandle, voice_core::VoiceError> require_runtime() const;

  [[nodiscard]] VoicePrefs settings() const;
  void replace_settings(VoicePrefs prefs);
  // Changes the settings in force under the settings lock (held for `change` only); a copy of
  // the result.
  VoicePrefs update_settings(const std::function<void(VoicePrefs&)>& change);
  [[nodiscard]] std::mutex& apply_lock() { return apply_mutex_; }

  // Apply-or-restart (the caller holds `apply_lock`); answers the settings now stored. The caller
  // persists them.
  [[nodiscard]] std::expected<VoicePrefs, voice_core::VoiceError> apply_settings(VoicePrefs next);
  // A new runtime for `prefs` (already normalised), not yet installed.
  [[nodiscard]] std::expected<RuntimeHandle, voice_core::VoiceError> start(const VoicePrefs& prefs);
  // Installs a started runtime, retiring the one it replaces, or records the start error.
  [[nodiscard]] std::expected<void, voice_core::VoiceError> install(
      std::expected<RuntimeHandle, voice_core::VoiceError> started);
  // Lays `prefs` over a running runtime: voices, synthesis, reader settings, volume.
  void apply_live(voice_runtime::VoiceRuntime& runtime, const VoicePrefs& prefs);

  // The live-profile voice last remembered; none when cleared.
  [[nodiscard]] std::optional<LiveProfileVoice> live_profile_voice() const;

  [[nodiscard]] const std::filesystem::path& data_dir() const { return options_.data_dir; }
  [[nodiscard]] const std::shared_ptr<ActionListeners>& listeners() const { return options_.listeners; }
  // The one lock of "presets.json" that every runtime of this service shares.
  [[nodiscard]] const std::shared_ptr<voice_runtime::Guarded<std::monostate>>& presets_lock() const {
    return presets_lock_;
  }
  // The one lock of "voices/active.json", shared the same way.
  [[nodiscard]] const std::shared_ptr<voice_runtime::Guarded<std::monostate>>& active_voices_lock() const {
    return active_voices_lock_;
  }

  // Preheats `runtime` for `prefs` after `delay_s` seconds, when the setup gave a preheat.
  void spawn_preheat(RuntimeHandle runtime, VoicePrefs prefs, unsigned delay_s) const {
    if (options_.preheat) options_.preheat(std::move(runtime), std::move(prefs), delay_s);
  }

  void set_live(bool live) { live_flag_.store(live); }
  [[nodiscard]] bool live() const { return live_flag_.load(); }

  // The one preview slot: every preview begins here, voice_skip raises it.
  [[nodiscard]] PreviewSlot& preview_cancel() { return preview_cancel_; }
  [[nodiscard]] const PreviewOutput& preview_output() const { return options_.preview_output; }
  [[nodiscard]] const std::shared_ptr<platform::UiEventSink>& ui_events() const { return options_.ui_events; }

  // Fetches a newer catalogue for the running runtime, stores and installs it, and emits
  // "voice://catalog" with the catalogue state whatever the outcome (service_catalog.cpp).
  [[nodiscard]] std::expected<voice_runtime::RefreshOutcome, voice_core::VoiceError> refresh_catalog();

  // At exit: the runtime's actions and reader are shut down and the service drops it.
  void stop();

  // VoicePort.
  [[nodiscard]] std::expected<void, voice_core::VoiceError> with_actions(
      const std::function<void(const voice_runtime::ActionsHandle&)>& fn) override;
  [[nodiscard]] std::uint64_t add_voice_listener(std::shared_ptr<const VoiceListener> listener) override;
  void remove_voice_listener(std::uint64_t id) override;
  [[nodiscard]] std::expected<std::optional<LiveVoiceApplied>, voice_core::VoiceError> apply_live_profile_voice(
      std::optional<LiveProfileVoice> profile) override;
  [[nodiscard]] bool runtime_running() const override { return runtime() != nullptr; }

 private:
  [[nodiscard]] voice_runtime::RuntimeConfig runtime_config(const VoicePrefs& prefs) const;
  void retire_cloned_voices(voice_runtime::VoiceRuntime& runtime);
  // The voices folder with the service's active-voices lock and `runtime`'s catalogue.
  [[nodiscard]] voice_runtime::VoiceStore voice_store(const voice_runtime::VoiceRuntime& runtime) const;

  VoiceServiceOptions options_;
  std::shared_ptr<voice_runtime::Guarded<std::monostate>> presets_lock_;
  std::shared_ptr<voice_runtime::Guarded<std::monostate>> active_voices_lock_;

  mutable std::shared_mutex runtime_mutex_;  // only to copy or swap the handle
  RuntimeHandle runtime_;
  mutable std::mutex settings_mutex_;  // only to copy or replace the record
  VoicePrefs settings_ = VoicePrefs::defaults();
  mutable std::mutex start_error_mutex_;
  std::optional<voice_core::VoiceError> start_error_;
  mutable std::mutex live_profile_mutex_;
  std::optional<LiveProfileVoice> live_profile_;
  std::mutex apply_mutex_;
  std::atomic<bool> live_flag_{false};
  PreviewSlot preview_cancel_;
};

// Whether going from `before` to `after` needs a new runtime (output device, compute device
// with its index, quality); the caller adds "no runtime runs".
[[nodiscard]] bool needs_restart(const VoicePrefs& before, const VoicePrefs& after);

}  // namespace qv::app::voice
