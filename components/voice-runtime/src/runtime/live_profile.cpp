// qv/voice_runtime/runtime/live_profile.cpp - laying and clearing a live profile's voice part.
#include "qv/voice_runtime/runtime/live_profile.hpp"

#include "qv/log/log.hpp"
#include "qv/text/unicode.hpp"
#include "qv/voice_runtime/actions/actions_shared.hpp"
#include "qv/voice_runtime/preset_ops.hpp"
#include "qv/voice_runtime/runtime/voice_runtime.hpp"

#include <algorithm>
#include <cmath>

namespace qv::voice_runtime {
namespace {

constexpr log::Target kLog{"voice"};

// Entries without a language first, then the languages in their fixed order.
std::size_t lang_rank(const ActionText& text) { return text.lang ? voice_core::lang_index(*text.lang) + 1 : 0; }

// NaN is caught first, since clamp would return it unchanged, and becomes silence.
float unit_volume(float volume) { return std::isnan(volume) ? 0.0F : std::clamp(volume, 0.0F, 1.0F); }

void post_prerender(ActionsShared& actions, std::vector<ActionText> texts) {
  // Sorting before the cut decides what is lost: texts without a language are kept first and the
  // last languages go first. Being stable, it keeps the given order within one language.
  std::stable_sort(texts.begin(), texts.end(),
                   [](const ActionText& a, const ActionText& b) { return lang_rank(a) < lang_rank(b); });
  if (texts.size() > kMaxPrerenderJobs) {
    kLog.warn("voice.actions.prerender_dropped",
              {{"posted", kMaxPrerenderJobs}, {"dropped", texts.size() - kMaxPrerenderJobs}});
    texts.resize(kMaxPrerenderJobs);
  }
  for (ActionText& text : texts) {
    actions.post_action_job(fast_job::Prerender{std::move(text)}, false);
  }
}

}  // namespace

// Empties queue_b under the synthesis lock; a job already taken out of the queue is not affected.
void clear_background_jobs(ActionsShared& actions) {
  std::lock_guard lock(actions.synth_mutex);
  actions.queue_b.clear();
}

// Lays an override, or clears it when given none, and sets the volume to match. The volume from
// before the first override is kept in the slot so that clearing can bring it back.
std::expected<void, voice_core::VoiceError> set_live_override(VoiceRuntime& runtime,
                                                             std::optional<LiveVoiceOverride> override_) {
  ReaderSlots& slots = *runtime.slots();
  if (override_) {
    // A trial run whose result is discarded: a patch that does not apply is refused before the
    // slot or the volume changes.
    if (auto checked = apply_reader_overrides(reader_settings_snapshot(slots), override_->reader_overrides); !checked) {
      return std::unexpected(std::move(checked.error()));
    }
  }
  const float current = runtime.reader_shared()->volume.load();
  // Copied out before the override is moved into the slot below.
  const std::optional<VoicePreset> preset = override_ ? override_->preset : std::nullopt;
  auto saved = slots.live_override.with([&](std::optional<LiveOverrideSlot>& slot) {
    // While an override is in place the current volume may be its preset's, so the saved one is
    // carried on. Starting at 0.8, a preset at 0.3 and then another at 0.5 both keep 0.8, and
    // clearing restores 0.8.
    const float keep = slot ? slot->saved_volume : current;
    slot = override_ ? std::optional(LiveOverrideSlot{std::move(*override_), keep}) : std::nullopt;
    return keep;
  });
  if (!saved) return std::unexpected(voice_core::VoiceError(voice_core::Code::Io, "capa del lector envenenada"));
  // An override without a preset also gets the saved volume, which undoes the volume of a preset
  // laid before it.
  runtime.reader_shared()->volume.store(unit_volume(preset ? preset->volume : *saved));
  runtime.apply_reader_preset();
  return {};
}

// Finds the preset and measures its gain before touching the live override, so a failure in either
// leaves the previous one in force. Returns what was laid, or nullopt after clearing.
std::expected<std::optional<LiveVoiceOverride>, voice_core::VoiceError> apply_live_profile_voice(
    VoiceRuntime& runtime, const std::optional<LiveProfileVoice>& voice) {
  const std::shared_ptr<ActionsShared>& actions = runtime.actions_shared();
  if (!voice) {
    if (auto cleared = set_live_override(runtime, std::nullopt); !cleared) return std::unexpected(std::move(cleared.error()));
    if (actions) clear_background_jobs(*actions);
    return std::nullopt;
  }
  LiveVoiceOverride laid;
  // An id that is blank after trimming counts as no preset, not as an unknown one.
  const std::string_view id = voice->preset_id ? text::trim(*voice->preset_id) : std::string_view{};
  if (!id.empty()) {
    auto found = find_preset(runtime.presets(), id);
    if (!found) return std::unexpected(std::move(found.error()));
    auto measured = measure_preset_gain(runtime, *found);
    if (!measured) return std::unexpected(std::move(measured.error()));
    laid.preset = std::move(*measured);
  }
  laid.reader_overrides = voice->reader_overrides;
  // Passed as a copy because laid is still returned at the end.
  if (auto set = set_live_override(runtime, laid); !set) return std::unexpected(std::move(set.error()));
  if (actions) {
    // The old queue is emptied once the override is accepted, and before posting, or the new
    // prerender jobs would be dropped with it.
    clear_background_jobs(*actions);
    if (!voice->prerender.empty()) post_prerender(*actions, voice->prerender);
  }
  runtime.actions().warm_output();
  return laid;
}

}  // namespace qv::voice_runtime
