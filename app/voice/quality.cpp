// voice/quality.cpp - the automatic quality step.
#include "voice/quality.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <mutex>
#include <vector>

#include "qv/json/writer.hpp"
#include "qv/log/log.hpp"
#include "qv/voice_core/engine_plan.hpp"
#include "qv/voice_runtime/engines/engine_loading.hpp"
#include "qv/voice_runtime/presets.hpp"

namespace qv::app::voice {
namespace {

using voice_core::Lang;
using voice_core::Quality;

// Raises the voice quality when hardware and installed packs allow it, then brings presets, UI and
// stored settings into line. The cheap checks run without a lock; the decision is confirmed under
// the service's apply lock before the runtime is changed. The coroutine runs that step on the
// blocking pool and saves the settings only if it reports a change.
constexpr log::Target kLog{"voice"};

voice_runtime::PresetStore presets_of(const VoiceService& service) {
  return {service.data_dir() / "presets.json", service.presets_lock()};
}

// Presets at `from` whose language is ready at `to` are raised to it; each failure is logged.
void raise_presets(const VoiceService& service, Quality from, Quality to, const std::function<bool(Lang)>& ready_at_to) {
  const voice_runtime::PresetStore store = presets_of(service);
  if (!std::filesystem::exists(store.path)) return;
  // Reading, changing and writing stay under one lock, so an edit made by another holder of it
  // between the read and the write isn't lost.
  auto raised = store.lock->with([&](std::monostate&) -> std::expected<void, voice_core::VoiceError> {
    auto list = voice_runtime::read_presets_file(store.path);
    if (!list) return std::unexpected(list.error());
    bool changed = false;
    for (auto& preset : list->presets) {
      // A preset at another quality, or in a language without a pack at `to`, keeps its quality
      // and its timestamp.
      if (preset.quality != from || !ready_at_to(preset.lang)) continue;
      preset.quality = to;
      preset.updated_at_ms = static_cast<std::uint64_t>(wall_ms());
      changed = true;
    }
    // Leaves the file untouched when no preset matched.
    if (!changed) return {};
    return voice_runtime::write_presets_file(store.path, *list);
  });
  // There are two layers of failure: the outer one means the locked section gave no result, the
  // inner one carries a read or write error from inside it.
  if (!raised) {
    kLog.warn("voice.quality_auto_preset", {{"error", voice_runtime::broken_preset_store().display()}});
  } else if (!*raised) {
    kLog.warn("voice.quality_auto_preset", {{"error", raised->error().display()}});
  }
}

}  // namespace

bool voice_busy(const VoiceService& service, voice_runtime::VoiceRuntime& runtime) {
  if (service.live()) return true;
  const auto& reader = *runtime.reader_shared();
  return reader.pending.load() > 0 || runtime.reader_shared()->in_flight_count() > 0 || reader.speaking_seq.load() > 0;
}

std::expected<bool, voice_core::VoiceError> quality_auto_step(const QualityTuning& tuning) {
  VoiceService& service = *tuning.service;
  const VoicePrefs prefs = service.settings();
  // An unset `quality_auto` counts as off.
  if (!prefs.quality_auto.value_or(false) || prefs.quality == Quality::High) return false;
  const Quality from = prefs.quality;
  auto running = service.require_runtime();
  if (!running) return std::unexpected(running.error());
  const voice_runtime::ModelAccess models{service.data_dir() / "models", (*running)->catalog()};
  const auto ready = [&](Lang lang, Quality quality) { return voice_runtime::pack_ready(models, lang, quality); };

  // Only languages usable now have a say: with Spanish and English ready at `from` and French not,
  // a missing French pack doesn't block the raise.
  std::vector<Lang> ready_langs;
  for (Lang lang : voice_core::kAllLangs) {
    if (ready(lang, from)) ready_langs.push_back(lang);
  }
  const auto all_ready_at = [&](Quality quality) {
    return std::ranges::all_of(ready_langs, [&](Lang lang) { return ready(lang, quality); });
  };
  // Looks for a candidate before the hardware probe, so the probe is skipped when no higher
  // quality has the packs.
  bool reachable = false;
  for (Quality above : {Quality::Fast, Quality::High, Quality::Small}) {
    if (above > from && all_ready_at(above)) reachable = true;
  }
  if (!reachable) return false;
  const voice_core::EnginePlan plan = voice_core::plan_engine(tuning.hardware(), prefs.device, Quality::High);
  Quality to = plan.quality;
  // A CPU plan for High is cut to Fast; if the current quality is already Fast, the next line then
  // ends the step.
  if (plan.device.kind == voice_core::DeviceSpec::Kind::Cpu) to = std::min(to, Quality::Fast);
  // The packs are checked again for the chosen quality, because `reachable` may have come from
  // another one: High may be complete while the CPU limit selects Fast, whose packs are missing.
  if (to <= from || !all_ready_at(to)) return false;

  std::lock_guard apply(service.apply_lock());
  // The settings may have changed during the unlocked checks. The step gives up if automatic
  // quality was turned off or the quality moved, and otherwise applies this newer copy so that
  // other changes survive.
  VoicePrefs fresh = service.settings();
  if (!fresh.quality_auto.value_or(false) || fresh.quality != from) return false;
  // Checked under the lock, just before the restart. Deferring leaves the settings as they were,
  // so a later call can try again.
  if (voice_busy(service, **running)) {
    kLog.info("voice.quality_auto_deferred", {{"to", voice_core::quality_name(to)}});
    return false;
  }
  fresh.quality = to;
  auto applied = service.apply_settings(fresh);
  if (!applied) return std::unexpected(applied.error());
  // Comes after the successful apply, so presets don't move to a quality the runtime failed to
  // reach. A failure here is only logged, and the step still returns true.
  raise_presets(service, from, to, [&](Lang lang) { return ready(lang, to); });
  kLog.info("voice.quality_auto", {{"from", voice_core::quality_name(from)}, {"to", voice_core::quality_name(to)}, {"langs", ready_langs.size()}});
  if (tuning.emitter) emit_presets(service, *tuning.emitter);
  return true;
}

boost::asio::awaitable<bool> run_quality_auto(QualityTuning tuning, settings::SettingsRepository repo,
                                              async::Runtime& runtime) {
  std::expected<bool, voice_core::VoiceError> changed = false;
  try {
    // Each awaitable is named first: GCC 12 mishandles temporaries in an awaited expression.
    auto stepping = runtime.run_blocking([tuning] { return quality_auto_step(tuning); });
    changed = co_await std::move(stepping);
  } catch (const std::exception&) {
    changed = false;
  }
  // Tests for an error; the bool inside, whether anything changed, is tested separately below.
  if (!changed) {
    kLog.warn("voice.quality_auto_failed", {{"error", changed.error().display()}});
    co_return false;
  }
  if (!*changed) co_return false;
  auto saving = store_voice_settings(repo, tuning.service->settings());
  auto saved = co_await std::move(saving);
  // A failed save doesn't undo the raise: the running service keeps the new quality and the result
  // is still true.
  if (!saved) kLog.warn("voice.settings_save_failed", {{"error", saved.error().display()}});
  co_return true;
}

void emit_presets(const VoiceService& service, platform::UiEventSink& emitter) {
  if (!service.runtime()) return;
  auto list = voice_runtime::list_presets(presets_of(service));
  if (!list) {
    kLog.warn("voice.presets_unreadable", {{"error", list.error().display()}});
    return;
  }
  emitter.emit("voice://presets", json::to_sorted(json::write(*list)));
}

}  // namespace qv::app::voice
