// qv/voice_runtime/reader_slots.hpp - the runtime's reader-settings, live-override and
// current-preset slots, and the reader settings in force.
//
// Each slot has a lock of its own, held only to copy or replace the value; a broken slot reads as
// empty. The settings in force are, lowest first: defaults, the stored settings, the preset in
// force (language, emoji choice, moderation) and the live profile's overrides.
// Lives on: any thread (the three locks are never nested).
// Errors: none; every read here falls back to the empty slot or the defaults.
#pragma once

#include "qv/voice_chat/settings.hpp"
#include "qv/voice_runtime/guarded.hpp"
#include "qv/voice_runtime/presets.hpp"
#include "qv/voice_runtime/reader_overrides.hpp"

#include <optional>

namespace qv::voice_runtime {

// The live-override slot's value: the override and the reader volume saved when it was laid.
struct LiveOverrideSlot {
  LiveVoiceOverride override_;
  float saved_volume = 1.0F;
};

struct ReaderSlots {
  Guarded<std::optional<voice_chat::Wire>> reader_settings;
  Guarded<std::optional<LiveOverrideSlot>> live_override;
  Guarded<std::optional<VoicePreset>> current_preset;
};

// The stored settings, or Wire{} when none are stored or the slot is broken.
[[nodiscard]] voice_chat::Wire reader_settings_snapshot(const ReaderSlots& slots);
[[nodiscard]] std::optional<LiveVoiceOverride> live_voice_override(const ReaderSlots& slots);
[[nodiscard]] std::optional<VoicePreset> current_preset(const ReaderSlots& slots);
// The live override's preset when it carries one, else the current preset.
[[nodiscard]] std::optional<VoicePreset> active_preset(const ReaderSlots& slots);
// Overrides that fail to apply are dropped and the settings after the preset step are used.
[[nodiscard]] voice_chat::Wire effective_reader_settings(const ReaderSlots& slots);

}  // namespace qv::voice_runtime
