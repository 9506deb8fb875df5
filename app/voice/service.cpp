// voice/service.cpp - starting, restarting, installing and steering the voice runtime.
#include "voice/service.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "qv/log/log.hpp"
#include "qv/voice_runtime/presets.hpp"
#include "qv/voice_runtime/runtime/live_profile.hpp"
#include "qv/voice_runtime/reader_slots.hpp"
#include "qv/voice_runtime/voices/selection.hpp"
#include "shell/config/app_version.hpp"

namespace qv::app::voice {
namespace {

using voice_core::Code;
using voice_core::VoiceError;
using voice_runtime::VoiceRuntime;

// Keeps one voice runtime in step with the stored settings. A change is normalised, then either
// laid over the running runtime by apply_live or turned into a new one by start, which install
// puts in the slot. start prepares its runtime privately, so runtime() does not hand it out before
// install has run. The handle, the settings, the start error and the live profile have a mutex
// apiece, and getters return copies, so a caller keeps what it was given even if the slot changes
// afterwards.
constexpr log::Target kLog{"voice"};

// Stands in when the service was built without a sink: the runtime's threads always get one.
class DroppingSink final : public voice_runtime::EventSink {
 public:
  void emit(const voice_runtime::RuntimeEvent&) override {}
};

VoiceServiceOptions with_sink(VoiceServiceOptions options) {
  if (!options.sink) options.sink = std::make_shared<DroppingSink>();
  return options;
}

VoiceError not_initialised() { return VoiceError(Code::EngineInit, "la voz no está disponible: todavía no se inicializó"); }

}  // namespace

std::int64_t wall_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Compares the fields that runtime_config passes in at construction and apply_live does not touch.
// Volume is passed there too but left out, since set_reader_volume can change it later: going from
// 0.8 to 0.5 alone needs no restart.
bool needs_restart(const VoicePrefs& before, const VoicePrefs& after) {
  return before.output != after.output || before.device != after.device || before.quality != after.quality;
}

// Both file locks are made once here and copied into every runtime_config. During a restart the
// old and the new runtime exist together, and sharing the locks keeps their file updates from
// overlapping.
VoiceService::VoiceService(VoiceServiceOptions options)
    : options_(with_sink(std::move(options))),
      presets_lock_(std::make_shared<voice_runtime::Guarded<std::monostate>>()),
      active_voices_lock_(std::make_shared<voice_runtime::Guarded<std::monostate>>()) {}

VoiceService::~VoiceService() = default;

// The returned shared_ptr keeps the runtime alive for the caller even if install or stop empties
// the slot a moment later.
RuntimeHandle VoiceService::runtime() const {
  std::shared_lock lock(runtime_mutex_);
  return runtime_;
}

// A running runtime wins over a recorded error, so after a failed restart callers still get the
// old runtime and do not see the failure.
std::expected<RuntimeHandle, VoiceError> VoiceService::require_runtime() const {
  if (RuntimeHandle running = runtime()) return running;
  std::lock_guard lock(start_error_mutex_);
  if (start_error_) return std::unexpected(*start_error_);
  return std::unexpected(not_initialised());
}

VoicePrefs VoiceService::settings() const {
  std::lock_guard lock(settings_mutex_);
  return settings_;
}

void VoiceService::replace_settings(VoicePrefs prefs) {
  std::lock_guard lock(settings_mutex_);
  settings_ = std::move(prefs);
}

// The callback runs with the non-recursive settings mutex held, so it must not call settings() or
// replace_settings(). The result is stored as it comes, without normalising.
VoicePrefs VoiceService::update_settings(const std::function<void(VoicePrefs&)>& change) {
  std::lock_guard lock(settings_mutex_);
  change(settings_);
  return settings_;
}

// The settings are read, compared and written back in separate steps, which is why the caller's
// apply lock must span the call. They are stored last, so an early return on a failed start leaves
// the old record in force.
std::expected<VoicePrefs, VoiceError> VoiceService::apply_settings(VoicePrefs next) {
  next = VoicePrefs::normalize(std::move(next));
  const VoicePrefs old = settings();
  // With automatic tuning on both before and after, a change can raise the quality but not lower
  // it. Turning tuning off in the same change lets a lower value through.
  if (next.quality_auto.value_or(false) && old.quality_auto.value_or(false)) {
    next.quality = std::max(next.quality, old.quality);
  }
  RuntimeHandle running = runtime();
  if (!running || needs_restart(old, next)) {
    if (auto installed = install(start(next)); !installed) return std::unexpected(installed.error());
    // Fetched again because the earlier handle is null or the runtime just replaced; the reader
    // steps below must act on the new one.
    running = runtime();
  } else {
    apply_live(*running, next);
  }
  replace_settings(next);
  if (running) {
    // Acts on the switch between off and on, not on the state itself: saving again with the reader
    // already on starts no second preheat.
    if (old.reader.enabled && !next.reader.enabled) running->engine_pool()->clear();
    if (!old.reader.enabled && next.reader.enabled) spawn_preheat(running, next, 0);
  }
  return next;
}

voice_runtime::RuntimeConfig VoiceService::runtime_config(const VoicePrefs& prefs) const {
  voice_runtime::RuntimeConfig config;
  config.root = options_.data_dir;
  config.app_version = std::string(shell_config::app_version());
  config.output_device = prefs.output;
  config.volume = prefs.volume;
  config.reader_device = prefs.device;
  config.quality = prefs.quality;
  config.model_base_url = options_.model_base_url;
  config.presets_lock = presets_lock_;
  config.active_voices_lock = active_voices_lock_;
  return config;
}

// The order matters: cloned voices are retired before apply_live writes the chosen ones, and the
// live profile goes last so that it overrides the plain settings. Only the starter's failure is
// returned; trouble in the later steps is logged and the runtime is still handed back.
std::expected<RuntimeHandle, VoiceError> VoiceService::start(const VoicePrefs& prefs) {
  auto started = options_.runtime_starter(runtime_config(prefs), options_.sink);
  if (!started) return started;
  RuntimeHandle runtime = *started;
  if (options_.catalog_source) runtime->set_catalog_source(options_.catalog_source);
  retire_cloned_voices(*runtime);
  apply_live(*runtime, prefs);
  if (auto profile = live_profile_voice()) {
    // Laid over the new runtime only; the remembered profile stays as it is.
    if (auto laid = voice_runtime::apply_live_profile_voice(*runtime, profile); !laid) {
      kLog.warn("voice.live_profile_reapply_failed", {{"error", laid.error().display()}});
    }
  }
  return runtime;
}

// The error lock is held throughout, so installs run one at a time. The runtime lock is taken
// inside it; require_runtime releases the runtime lock before taking this one, so the two cannot
// deadlock.
std::expected<void, VoiceError> VoiceService::install(std::expected<RuntimeHandle, VoiceError> started) {
  std::lock_guard error_lock(start_error_mutex_);
  if (!started) {
    kLog.error("voice.runtime_init_failed", {{"error", started.error().display()}});
    start_error_ = started.error();
    return std::unexpected(started.error());
  }
  RuntimeHandle old;
  {
    std::unique_lock lock(runtime_mutex_);
    // Only the swap happens under the exclusive lock. The old runtime is shut down after it is
    // released, so runtime() is not blocked meanwhile.
    old = std::exchange(runtime_, std::move(*started));
  }
  // Cleared so that a later stop makes require_runtime answer "not initialised" instead of an
  // outdated failure.
  start_error_.reset();
  if (old) {
    // Others may still hold a handle to the old runtime, so dropping ours need not destroy it; it
    // has to be quietened explicitly.
    old->pause_reader();
    old->clear_reader_queue();
    old->shutdown_actions();
  }
  return {};
}

// Takes the runtime as a parameter because start needs a store for one that is not in the slot
// yet.
voice_runtime::VoiceStore VoiceService::voice_store(const VoiceRuntime& runtime) const {
  voice_runtime::VoiceStore store = voice_runtime::VoiceStore::open(options_.data_dir / "voices");
  store.catalog = runtime.catalog();
  store.active_lock = active_voices_lock_;
  return store;
}

// Each language is handled on its own: a voice that does not resolve is logged and skipped, and
// the rest still apply. Languages missing from the settings keep whatever active entry they had.
void VoiceService::apply_live(VoiceRuntime& runtime, const VoicePrefs& prefs) {
  const voice_runtime::VoiceStore store = voice_store(runtime);
  for (const auto& [lang, id] : prefs.voices.active) {
    auto resolved = voice_runtime::resolve_voice(store, id);
    if (!resolved) {
      kLog.warn("voice.active_voice_unavailable",
                {{"lang", voice_core::lang_code(lang)}, {"error", resolved.error().display()}});
      continue;
    }
    auto stored =
        voice_runtime::update_active_voices(store, [&](voice_runtime::ActiveVoices& active) { active[lang] = id; });
    if (!stored) {
      kLog.warn("voice.active_voice_unavailable",
                {{"lang", voice_core::lang_code(lang)}, {"error", stored.error().display()}});
    }
  }
  runtime.set_reader_synth(prefs.voices);
  (void)runtime.slots()->reader_settings.replace(prefs.reader);
  // Computed from the slots, so it must follow the replace above or the previous reader settings
  // would be applied.
  runtime.apply_reader_settings(voice_runtime::effective_reader_settings(*runtime.slots()));
  const std::optional<voice_runtime::VoicePreset> preset = voice_runtime::current_preset(*runtime.slots());
  // A current preset's volume wins over the settings: with 0.5 in the preset and 0.8 in the
  // settings, the reader gets 0.5.
  runtime.set_reader_volume(preset ? preset->volume : prefs.volume);
}

// Treats every id that is not of the built-in form as cloned. It cleans the active voices, then
// the preset file, then the preset in use. A failure ends the pass with a warning, and steps
// already done stay done.
void VoiceService::retire_cloned_voices(VoiceRuntime& runtime) {
  std::uint64_t changed = 0;
  auto retired = [&]() -> std::expected<void, VoiceError> {
    std::size_t dropped = 0;
    auto active = voice_runtime::update_active_voices(voice_store(runtime), [&](voice_runtime::ActiveVoices& voices) {
      dropped = std::erase_if(voices, [](const auto& entry) { return !is_builtin_voice_id(entry.second); });
    });
    if (!active) return std::unexpected(active.error());
    if (dropped > 0) {
      changed += dropped;
      runtime.set_reader_voice(*active);
    }

    const voice_runtime::PresetStore store{options_.data_dir / "presets.json", presets_lock_};
    if (!std::filesystem::exists(store.path)) return {};
    auto listed = voice_runtime::list_presets(store);
    if (!listed) return std::unexpected(listed.error());
    std::set<std::string> cloned;
    for (const auto& preset : listed->presets) {
      if (!is_builtin_voice_id(preset.voice)) cloned.insert(preset.voice);
    }
    // Counts distinct voices, not presets: two active entries dropped plus three presets sharing
    // one cloned voice give 3.
    changed += cloned.size();
    if (cloned.empty()) return {};
    std::set<std::string> changed_ids;
    // The file is read again inside the lock because the listing above was taken before it.
    // Reading, changing and writing under one hold keeps another writer's update from being lost.
    auto rewritten = store.lock->with([&](std::monostate&) -> std::expected<void, VoiceError> {
      auto list = voice_runtime::read_presets_file(store.path);
      if (!list) return std::unexpected(list.error());
      for (auto& preset : list->presets) {
        if (!cloned.contains(preset.voice)) continue;
        preset.voice =
            voice_runtime::default_voice_for_lang(runtime.catalog().get(), preset.lang, voice_core::Gender::Female).id;
        preset.gain_for.reset();
        preset.updated_at_ms = static_cast<std::uint64_t>(wall_ms());
        changed_ids.insert(preset.id);
      }
      return voice_runtime::write_presets_file(store.path, *list);
    });
    // Two layers of failure: the outer one comes from the lock itself, the inner one from reading
    // or writing the file.
    if (!rewritten) return std::unexpected(voice_runtime::broken_preset_store());
    if (!*rewritten) return std::unexpected(rewritten->error());
    const auto current = voice_runtime::current_preset(*runtime.slots());
    // The runtime holds its own copy of the current preset, so a rewritten one must be loaded
    // again or the cloned voice would stay in use.
    if (current && changed_ids.contains(current->id)) {
      auto fresh = voice_runtime::find_preset(store, current->id);
      if (!fresh) return std::unexpected(fresh.error());
      runtime.make_preset_current(std::move(*fresh));
    }
    return {};
  }();
  if (!retired) {
    kLog.warn("voice.cloned_voices_retire_failed", {{"error", retired.error().display()}});
    return;
  }
  if (changed > 0) kLog.info("voice.cloned_voices_retired", {{"changed", changed}});
}

// The running runtime is tried first, so a refused profile leaves the remembered one unchanged.
// With none running the profile is just remembered, the answer is empty, and the next start lays
// it.
std::expected<std::optional<LiveVoiceApplied>, VoiceError> VoiceService::apply_live_profile_voice(
    std::optional<LiveProfileVoice> profile) {
  std::optional<LiveVoiceApplied> applied;
  if (RuntimeHandle running = runtime()) {
    auto laid = voice_runtime::apply_live_profile_voice(*running, profile);
    if (!laid) return std::unexpected(laid.error());
    applied = std::move(*laid);
  }
  std::lock_guard lock(live_profile_mutex_);
  live_profile_ = std::move(profile);
  return applied;
}

std::optional<LiveProfileVoice> VoiceService::live_profile_voice() const {
  std::lock_guard lock(live_profile_mutex_);
  return live_profile_;
}

// Empties the slot before shutting down, so new callers already find no runtime. A second call
// finds null and returns.
void VoiceService::stop() {
  RuntimeHandle old;
  {
    std::unique_lock lock(runtime_mutex_);
    old = std::exchange(runtime_, nullptr);
  }
  if (!old) return;
  old->shutdown_actions();
  old->stop_reader();
}

// The callback runs with no service lock held, while the local handle keeps the runtime alive
// until it returns. Without a runtime it is not called.
std::expected<void, VoiceError> VoiceService::with_actions(
    const std::function<void(const voice_runtime::ActionsHandle&)>& fn) {
  auto running = require_runtime();
  if (!running) return std::unexpected(running.error());
  fn((*running)->actions());
  return {};
}

// The list belongs to the options, not to a runtime, so ids stay valid across restarts. It is used
// unchecked: the options must carry one.
std::uint64_t VoiceService::add_voice_listener(std::shared_ptr<const VoiceListener> listener) {
  return options_.listeners->add(std::move(listener));
}

void VoiceService::remove_voice_listener(std::uint64_t id) { options_.listeners->remove(id); }

}  // namespace qv::app::voice
