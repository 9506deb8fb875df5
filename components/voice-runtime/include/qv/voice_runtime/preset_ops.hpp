// qv/voice_runtime/preset_ops.hpp - saving, activating and measuring reader presets, the first
// listing's migration, and the active voice of a language.
//
// Every change of "presets.json" is one read-modify-write under the store lock; no slot lock is
// taken while it is held and it is released before a measurement synthesises. The loudness
// measurement renders three test sentences without stretch or mastering, runs them through the
// preset's high-pass, de-esser and compressor at gain 0 dB and no limiter, measures integrated
// loudness (EBU R128) and sets the gain to -16 LUFS minus that, within -20 .. +20 dB. It then
// writes only the gain and its key, and only while the stored preset is the one measured (same
// `updated_at_ms`), so an edit made during the measurement is never undone. A save that switches
// high-pass, de-esser or compressor clears `gain_for`, so the next application measures again.
// New ids are "preset-{slug}-{ms}", the number raised until the id is unused.
// Lives on: any thread; the runtime operations block (file access, engine loading, synthesis).
// Errors: qv::voice_core::VoiceError (InvalidInput, Io, the voice-id and resolution errors).
#pragma once

#include "qv/voice_core/error.hpp"
#include "qv/voice_core/lang.hpp"
#include "qv/voice_runtime/presets.hpp"
#include "qv/voice_runtime/voices/voice_store.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace qv::voice_runtime {

class VoiceRuntime;

inline constexpr std::size_t kMaxPresets = 32;
inline constexpr double kLoudnessTarget = -16.0;

// Speed 0.7 .. 1.5 (1.0 when not finite), volume 0 .. 1 (0.8), the name trimmed and cut to 40
// characters, a non-finite gain 0 dB, blank moderation words dropped.
[[nodiscard]] VoicePreset normalize_preset(VoicePreset preset);
// InvalidInput "el perfil necesita un nombre", the voice-id error, or "la voz {} no es del idioma {}"
// for a built-in voice of another language.
[[nodiscard]] std::expected<void, voice_core::VoiceError> validate_preset(const VoicePreset& preset);
// The id part made of the name: accents folded, lower case, letters and digits kept, blanks, "-"
// and "_" as "-", at most 24 characters, outer "-" trimmed; "voz" when nothing is left.
[[nodiscard]] std::string preset_slug(std::string_view name);
// "{voice}@{Small|Fast|High}".
[[nodiscard]] std::string gain_key(const VoicePreset& preset);
// -16 - lufs, clamped to -20 .. +20 dB.
[[nodiscard]] float loudness_gain_db(double lufs);

// Inserts (empty id) or replaces (known id) the normalised, validated preset; at most 32.
[[nodiscard]] std::expected<VoicePreset, voice_core::VoiceError> save_preset(const PresetStore& store,
                                                                            VoicePreset preset);
// Sets (or clears) `active`; the preset now active.
[[nodiscard]] std::expected<std::optional<VoicePreset>, voice_core::VoiceError> set_active_preset(
    const PresetStore& store, const std::optional<std::string>& id);
// Writes `gain_db` and `gain_for` into the stored preset `id` while its `updated_at_ms` is still
// `measured_at`; the stored preset as it now is.
[[nodiscard]] std::expected<VoicePreset, voice_core::VoiceError> store_measured_gain(const PresetStore& store,
                                                                                    std::string_view id,
                                                                                    std::uint64_t measured_at,
                                                                                    float gain_db, std::string key);

// Measures, activates and makes current the preset `id`; without an id clears the active preset
// and the slot (the reader volume stays). The preset now current.
[[nodiscard]] std::expected<std::optional<VoicePreset>, voice_core::VoiceError> apply_preset(
    VoiceRuntime& runtime, const std::optional<std::string>& id);
// The preset with its new gain when one was measured; a rendering or meter failure is logged
// "voice.runtime.preset_gain_failed" and gives the preset unchanged.
[[nodiscard]] std::expected<VoicePreset, voice_core::VoiceError> measure_preset_gain(VoiceRuntime& runtime,
                                                                                    const VoicePreset& preset);
// The list; while "presets.json" is absent, first writes it with the migrated preset "default".
[[nodiscard]] std::expected<PresetList, voice_core::VoiceError> load_presets(VoiceRuntime& runtime);
// Saves from the editor; the preset in force is applied again when it is the one saved.
[[nodiscard]] std::expected<VoicePreset, voice_core::VoiceError> commit_preset(VoiceRuntime& runtime,
                                                                              VoicePreset preset);
// Records `voice_id` (which must resolve) as the active voice of `lang` in "voices/active.json".
[[nodiscard]] std::expected<void, voice_core::VoiceError> store_active_voice(const VoiceStore& store,
                                                                            voice_core::Lang lang,
                                                                            std::string_view voice_id);
// When the stored preset in force is of `lang` with another voice, commits it with `voice_id`.
[[nodiscard]] std::expected<void, voice_core::VoiceError> follow_active_voice(VoiceRuntime& runtime,
                                                                             voice_core::Lang lang,
                                                                             std::string_view voice_id);

}  // namespace qv::voice_runtime
