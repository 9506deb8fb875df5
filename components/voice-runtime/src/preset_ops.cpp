// qv/voice_runtime/preset_ops.cpp - preset saves, activation, loudness, migration and active voices.
#include "qv/voice_runtime/preset_ops.hpp"

#include "qv/log/log.hpp"
#include "qv/text/unicode.hpp"
#include "qv/text/utf8.hpp"
#include "qv/voice_core/builtin_catalog.hpp"
#include "qv/voice_core/voice_id.hpp"
#include "qv/voice_dsp/master_chain.hpp"
#include "qv/voice_runtime/loudness.hpp"
#include "qv/voice_runtime/runtime/render.hpp"
#include "qv/voice_runtime/runtime/voice_runtime.hpp"
#include "qv/voice_runtime/testtext/test_texts.hpp"
#include "qv/voice_runtime/voices/selection.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

namespace qv::voice_runtime {
namespace {

using voice_core::Code;
using voice_core::Lang;
using voice_core::VoiceError;

// Manages reading presets in a JSON file and keeps the running preset in step with it. Changes to
// the file go through with_presets, which reads the list under the store lock and hands it to a
// function that edits and writes it. commit_preset is the full path: it migrates old settings if
// needed, checks the voice, saves, and reapplies the preset if it is in force. Applying measures
// the loudness gain first, then marks the preset active in the file, and last makes it current in
// the runtime.
constexpr log::Target kLog{"voice"};
constexpr std::size_t kNameScalars = 40;
constexpr std::size_t kSlugChars = 24;
constexpr std::uint32_t kFallbackRate = 24000;
constexpr std::array<std::uint64_t, 3> kGainSeeds = {7, 8, 9};

// The plain letter of the accented letters that ids fold; 0 for every other character.
char folded(char32_t c) {
  static constexpr std::pair<std::u32string_view, char> kFolds[] = {
      {U"ÀÁÂÃÄàáâãäå", 'a'}, {U"Çç", 'c'}, {U"ÈÉÊËèéêë", 'e'}, {U"ÌÍÎÏìíîï", 'i'},
      {U"Ññ", 'n'},          {U"ÒÓÔÕÖòóôõö", 'o'}, {U"ÙÚÛÜùúûü", 'u'}, {U"ß", 's'}};
  // Each accented letter maps to one plain letter, so Ñ gives n and ß gives a single s.
  for (const auto& [letters, plain] : kFolds) {
    if (letters.find(c) != std::u32string_view::npos) return plain;
  }
  return 0;
}

std::string_view quality_word(voice_core::Quality quality) {
  switch (quality) {
    case voice_core::Quality::Small: return "Small";
    case voice_core::Quality::Fast: return "Fast";
    case voice_core::Quality::High: return "High";
  }
  // Reached only by a value outside the enumerators.
  return "Fast";
}

VoiceError unknown_preset(std::string_view id) {
  return VoiceError(Code::InvalidInput, fmt::format("perfil de lectura inexistente: {}", id));
}

// Gain and limiter are not compared, because measure_preset_gain overrides both before measuring.
bool stages_differ(const voice_dsp::MasterConfig& a, const voice_dsp::MasterConfig& b) {
  return a.highpass != b.highpass || a.deesser != b.deesser || a.compressor != b.compressor;
}

std::string unused_id(const PresetList& list, const std::string& slug, std::uint64_t now) {
  // Counts up from the clock until the id is free: if preset-voz-1000 is taken, preset-voz-1001 is
  // tried. Call it under the store lock, or the id could be taken before it is written.
  for (std::uint64_t number = now;; ++number) {
    std::string id = fmt::format("preset-{}-{}", slug, number);
    if (std::none_of(list.presets.begin(), list.presets.end(), [&](const VoicePreset& p) { return p.id == id; })) {
      return id;
    }
  }
}

// Runs `fn(list)` over the file under the store lock.
template <class F>
auto with_presets(const PresetStore& store, F&& fn) -> std::invoke_result_t<F, PresetList&> {
  // The lock wraps the function's own result, so there are two layers: the outer one fails when
  // the lock is broken, the inner one when reading or fn fails. Edits to the list are lost unless
  // fn writes it.
  auto done = store.lock->with([&](std::monostate&) -> std::invoke_result_t<F, PresetList&> {
    auto list = read_presets_file(store.path);
    if (!list) return std::unexpected(std::move(list.error()));
    return fn(*list);
  });
  if (!done) return std::unexpected(broken_preset_store());
  return std::move(*done);
}

std::string builtin_default_voice(Lang lang) {
  return voice_core::builtin_voice_id(lang, voice_core::default_voice(lang, false).name);
}

void gain_failed(const VoicePreset& preset, const VoiceError& error) {
  kLog.warn("voice.runtime.preset_gain_failed", {{"id", preset.id}, {"error", error.display()}});
}

}  // namespace

VoicePreset normalize_preset(VoicePreset preset) {
  // NaN and infinities are replaced before clamping, since clamp would pass NaN through: speed
  // falls back to 1.0 and volume to 0.8.
  preset.speed = std::isfinite(preset.speed) ? std::clamp(preset.speed, 0.7F, 1.5F) : 1.0F;
  preset.volume = std::isfinite(preset.volume) ? std::clamp(preset.volume, 0.0F, 1.0F) : 0.8F;
  // Trimmed before cutting, so leading spaces do not use up the 40 places. Counting scalars keeps
  // a multi-byte letter from being split.
  preset.name = std::string(text::truncate_scalars(text::trim(preset.name), kNameScalars));
  if (!std::isfinite(preset.master.gain_db)) preset.master.gain_db = 0.0F;
  if (preset.moderation) preset.moderation = preset.moderation->normalized();
  return preset;
}

std::expected<void, VoiceError> validate_preset(const VoicePreset& preset) {
  if (text::trim(preset.name).empty()) return std::unexpected(VoiceError(Code::InvalidInput, "el perfil necesita un nombre"));
  if (auto id = voice_core::VoiceId::parse(preset.voice); !id) return std::unexpected(std::move(id.error()));
  // Built-in ids carry a language, which must match the preset's. Other ids are checked for form
  // alone here; commit_preset checks that the voice can be resolved.
  if (auto builtin = voice_core::parse_builtin_voice_id(preset.voice); builtin && builtin->first != preset.lang) {
    return std::unexpected(VoiceError(Code::InvalidInput, fmt::format("la voz {} no es del idioma {}", preset.voice,
                                                                      voice_core::lang_code(preset.lang))));
  }
  return {};
}

std::string preset_slug(std::string_view name) {
  std::string slug;
  for (char32_t c : text::code_points(name)) {
    // The limit applies before the outer dashes are trimmed, so the final slug can be shorter than
    // 24.
    if (slug.size() == kSlugChars) break;
    // Non-ASCII characters without a plain letter become 0, which matches no branch below and is
    // dropped. "Mi voz (ES)" gives mi-voz-es and "Año_2" gives ano-2.
    char plain = c < 0x80 ? static_cast<char>(c) : folded(c);
    if (plain >= 'A' && plain <= 'Z') plain = static_cast<char>(plain - 'A' + 'a');
    if ((plain >= 'a' && plain <= 'z') || (plain >= '0' && plain <= '9')) {
      slug.push_back(plain);
    } else if (plain == ' ' || plain == '-' || plain == '_') {
      slug.push_back('-');
    }
  }
  const std::size_t first = slug.find_first_not_of('-');
  // Covers an empty slug and one made of dashes alone, such as from a name written entirely in an
  // unfolded script.
  if (first == std::string::npos) return "voz";
  return slug.substr(first, slug.find_last_not_of('-') - first + 1);
}

// Names the voice and quality a gain was measured for. Changing either gives a different key,
// which makes the stored gain stale.
std::string gain_key(const VoicePreset& preset) { return fmt::format("{}@{}", preset.voice, quality_word(preset.quality)); }

// A voice 6 LU below the target gets +6 dB; one 30 LU below is held at +20. Minus infinity would
// also become +20, so callers must rule it out first.
float loudness_gain_db(double lufs) { return static_cast<float>(std::clamp(kLoudnessTarget - lufs, -20.0, 20.0)); }

std::expected<VoicePreset, VoiceError> save_preset(const PresetStore& store, VoicePreset preset) {
  // Normalizing first turns a name of spaces into an empty one, which validation then refuses.
  preset = normalize_preset(std::move(preset));
  if (auto valid = validate_preset(preset); !valid) return std::unexpected(std::move(valid.error()));
  return with_presets(store, [&](PresetList& list) -> std::expected<VoicePreset, VoiceError> {
    const std::uint64_t now = store.now_ms();
    // An empty id asks for a new preset. Any other id must already exist, so a save cannot bring
    // back a deleted preset.
    if (!preset.id.empty()) {
      const auto found =
          std::find_if(list.presets.begin(), list.presets.end(), [&](const VoicePreset& p) { return p.id == preset.id; });
      if (found == list.presets.end()) return std::unexpected(unknown_preset(preset.id));
      preset.created_at_ms = found->created_at_ms;
      // Always later than the stored one, so that a measurement running meanwhile sees the edit.
      preset.updated_at_ms = std::max(now, found->updated_at_ms + 1);
      // The old gain was measured through other stages, so forgetting its key forces a new
      // measurement. Edits to speed or volume alone leave the key as the caller sent it.
      if (stages_differ(found->master, preset.master)) preset.gain_for.reset();
      *found = preset;
    } else {
      // Checked for new presets only, so a full list can still be edited.
      if (list.presets.size() >= kMaxPresets) {
        return std::unexpected(VoiceError(Code::InvalidInput, fmt::format("máximo {} perfiles de lectura", kMaxPresets)));
      }
      preset.id = unused_id(list, preset_slug(preset.name), now);
      preset.created_at_ms = now;
      preset.updated_at_ms = now;
      list.presets.push_back(preset);
    }
    if (auto written = write_presets_file(store.path, list); !written) return std::unexpected(std::move(written.error()));
    return preset;
  });
}

std::expected<std::optional<VoicePreset>, VoiceError> set_active_preset(const PresetStore& store,
                                                                        const std::optional<std::string>& id) {
  return with_presets(store, [&](PresetList& list) -> std::expected<std::optional<VoicePreset>, VoiceError> {
    std::optional<VoicePreset> active;
    // Without an id the active preset is cleared. An unknown id is refused before list.active
    // changes.
    if (id) {
      const auto found = std::find_if(list.presets.begin(), list.presets.end(), [&](const VoicePreset& p) { return p.id == *id; });
      if (found == list.presets.end()) return std::unexpected(unknown_preset(*id));
      // A copy, because the list goes away when with_presets returns.
      active = *found;
    }
    list.active = id;
    if (auto written = write_presets_file(store.path, list); !written) return std::unexpected(std::move(written.error()));
    return active;
  });
}

std::expected<VoicePreset, VoiceError> store_measured_gain(const PresetStore& store, std::string_view id,
                                                           std::uint64_t measured_at, float gain_db, std::string key) {
  // The store lock is not held while measuring, so the preset may have been edited or deleted
  // since. measured_at is the preset's updated_at_ms from when the measurement began and reveals
  // an edit.
  return with_presets(store, [&](PresetList& list) -> std::expected<VoicePreset, VoiceError> {
    const auto found = std::find_if(list.presets.begin(), list.presets.end(), [&](const VoicePreset& p) { return p.id == id; });
    if (found == list.presets.end()) return std::unexpected(unknown_preset(id));
    if (found->updated_at_ms != measured_at) return *found;  // edited while measuring: the edit stays
    // updated_at_ms is left alone, so storing a gain does not count as an edit.
    found->master.gain_db = gain_db;
    found->gain_for = std::move(key);
    if (auto written = write_presets_file(store.path, list); !written) return std::unexpected(std::move(written.error()));
    return *found;
  });
}

// Failures to render, build the chain or measure are logged and give back the preset unchanged, so
// it can still be applied without a new gain. Only a failure to store the result is returned as an
// error.
std::expected<VoicePreset, VoiceError> measure_preset_gain(VoiceRuntime& runtime, const VoicePreset& preset) {
  if (!preset.enhance) return preset;
  std::string key = gain_key(preset);
  // The gain already belongs to this voice and quality, so the costly rendering is skipped.
  if (preset.gain_for == key) return preset;
  std::string text;
  // Joins three sample texts into one rendering, so the gain does not rest on a single sentence.
  // The seeds are fixed, so a repeated measurement asks for the same texts.
  for (std::uint64_t seed : kGainSeeds) {
    if (!text.empty()) text += ". ";
    text += sample_test_text(preset.lang, seed);
  }
  std::vector<float> samples;
  voice_core::SynthOptions options;
  options.seed = kGainSeeds[0];
  if (auto rendered = render_text(runtime, text, preset.lang, preset.voice, preset.quality, options, 1.0F, std::nullopt,
                                  collect_samples(samples));
      !rendered) {
    gain_failed(preset, rendered.error());
    return preset;
  }
  std::uint32_t rate = kFallbackRate;
  // lookup does not load anything: if the engine has left the pool since rendering, the fallback
  // rate is used.
  if (const EngineHandle engine = runtime.engine_pool()->lookup(preset.lang, preset.quality)) rate = engine->info().sample_rate;
  voice_dsp::MasterConfig stages = preset.master;
  // The stages are measured without gain or limiter. Otherwise an old gain of +6 dB would make the
  // voice read 6 LU louder and the new gain come out 6 dB too low.
  stages.gain_db = 0.0F;
  stages.limiter = false;
  auto chain = voice_dsp::MasterChain::create(rate, stages);
  if (!chain) {
    gain_failed(preset, chain.error());
    return preset;
  }
  chain->process(samples);
  // process works in place on samples; the audio the chain still holds is appended so that the end
  // is measured too.
  chain->tail([&samples](std::span<const float> block) { samples.insert(samples.end(), block.begin(), block.end()); });
  const auto loudness = integrated_loudness(samples, rate);
  if (!loudness) {
    gain_failed(preset, loudness.error());
    return preset;
  }
  // Silence measures as minus infinity, which would otherwise turn into the full +20 dB.
  if (!std::isfinite(*loudness)) return preset;
  return store_measured_gain(runtime.presets(), preset.id, preset.updated_at_ms, loudness_gain_db(*loudness), std::move(key));
}

std::expected<std::optional<VoicePreset>, VoiceError> apply_preset(VoiceRuntime& runtime,
                                                                   const std::optional<std::string>& id) {
  if (!id) {
    // The file is changed first, so when the write fails the running preset stays in force.
    if (auto cleared = set_active_preset(runtime.presets(), std::nullopt); !cleared) {
      return std::unexpected(std::move(cleared.error()));
    }
    runtime.make_preset_current(std::nullopt);
    return std::nullopt;
  }
  auto found = find_preset(runtime.presets(), *id);
  if (!found) return std::unexpected(std::move(found.error()));
  // Only the error matters here. A new gain is already in the file, and set_active_preset reads it
  // back from there, so this must run before it.
  if (auto measured = measure_preset_gain(runtime, *found); !measured) return std::unexpected(std::move(measured.error()));
  auto stored = set_active_preset(runtime.presets(), id);
  if (!stored) return std::unexpected(std::move(stored.error()));
  runtime.make_preset_current(*stored);
  return stored;
}

std::expected<PresetList, VoiceError> load_presets(VoiceRuntime& runtime) {
  const PresetStore& store = runtime.presets();
  std::error_code missing;
  // Once the file exists no migration is needed, and the runtime's current preset is left as it
  // is. The error_code overload reports failure as false instead of throwing.
  if (std::filesystem::exists(store.path, missing)) return list_presets(store);

  // The old settings are gathered before the store lock is taken, so no other lock is requested
  // while holding it. An unreadable or absent settings value falls back to Spanish.
  const std::optional<voice_chat::Wire> settings = runtime.slots()->reader_settings.copy().value_or(std::nullopt);
  const Lang lang = settings ? settings->default_lang : Lang::Es;
  const VoiceSelection selection = active_selection_snapshot(*runtime.selection());
  const auto active = selection.active.find(lang);
  // The voice chosen for the language is kept; without one, the catalog default for the preferred
  // gender is used.
  const std::string voice = active != selection.active.end()
                                ? active->second
                                : default_voice_for_lang(runtime.catalog().get(), lang, selection.generic_gender).id;
  const float volume = runtime.reader_shared()->volume.load();
  const voice_core::Quality quality = runtime.config().quality;
  const float speed = selection.synth.speed;

  auto listed = with_presets(store, [&](PresetList& list) -> std::expected<PresetList, VoiceError> {
    // Checked again under the lock, because another caller may have migrated since the first test.
    // Its list is then returned instead of being overwritten.
    if (std::filesystem::exists(store.path, missing)) return list;
    VoicePreset migrated = new_preset(fmt::format("Mi voz ({})", voice_core::lang_code(lang)), lang, voice);
    migrated.id = "default";
    migrated.volume = volume;
    migrated.quality = quality;
    migrated.speed = speed;
    migrated.enhance = false;
    migrated.created_at_ms = migrated.updated_at_ms = store.now_ms();
    migrated = normalize_preset(std::move(migrated));
    // The generated name is never empty, so only the voice can fail here, for example a built-in
    // one of another language. The language's built-in default takes its place.
    if (!validate_preset(migrated)) migrated.voice = builtin_default_voice(lang);
    PresetList fresh{1, "default", {migrated}};
    if (auto written = write_presets_file(store.path, fresh); !written) return std::unexpected(std::move(written.error()));
    kLog.info("voice.runtime.presets_migrated", {{"lang", voice_core::lang_code(lang)}});
    return fresh;
  });
  if (!listed) return listed;
  // Read back from the store, so the right preset becomes current even if another caller did the
  // migration.
  auto stored = stored_active_preset(store);
  if (!stored) return std::unexpected(std::move(stored.error()));
  if (*stored) runtime.make_preset_current(std::move(*stored));
  return listed;
}

std::expected<VoicePreset, VoiceError> commit_preset(VoiceRuntime& runtime, VoicePreset preset) {
  // Has to come before the save: migration happens only while the file is absent, so a save that
  // created it would lose the old settings.
  if (auto listed = load_presets(runtime); !listed) return std::unexpected(std::move(listed.error()));
  // A voice that cannot be resolved is refused before the store is touched.
  if (auto voice = resolve_voice(runtime.voices(), preset.voice); !voice) return std::unexpected(std::move(voice.error()));
  auto stored = save_preset(runtime.presets(), std::move(preset));
  if (!stored) return stored;
  const std::optional<VoicePreset> in_force = current_preset(*runtime.slots());
  // Saving a preset that is not in force changes the file alone. For the one in force,
  // apply_preset measures again if needed and updates the runtime.
  if (!in_force || in_force->id != stored->id) return stored;
  auto applied = apply_preset(runtime, stored->id);
  if (!applied) return std::unexpected(std::move(applied.error()));
  // Prefers the applied copy, which carries any newly measured gain that the saved copy lacks.
  return applied->value_or(*stored);
}

std::expected<void, VoiceError> store_active_voice(const VoiceStore& store, Lang lang, std::string_view voice_id) {
  // Resolved first, so an unknown voice is not recorded. The update then sets this language's
  // entry and leaves the others as they are.
  if (auto voice = resolve_voice(store, voice_id); !voice) return std::unexpected(std::move(voice.error()));
  auto updated = update_active_voices(store, [&](ActiveVoices& active) { active[lang] = std::string(voice_id); });
  if (!updated) return std::unexpected(std::move(updated.error()));
  return {};
}

std::expected<void, VoiceError> follow_active_voice(VoiceRuntime& runtime, Lang lang, std::string_view voice_id) {
  std::optional<VoicePreset> in_force = current_preset(*runtime.slots());
  // Nothing to do when no preset is in force, when it reads another language, or when it already
  // has this voice; the last case also avoids a needless save.
  if (!in_force || in_force->lang != lang || in_force->voice == voice_id) return {};
  // The new voice changes gain_key, so for an enhanced preset the commit below also measures a new
  // gain.
  in_force->voice = std::string(voice_id);
  if (auto committed = commit_preset(runtime, std::move(*in_force)); !committed) {
    return std::unexpected(std::move(committed.error()));
  }
  return {};
}

}  // namespace qv::voice_runtime
