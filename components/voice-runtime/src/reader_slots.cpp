// qv/voice_runtime/reader_slots.cpp - slot copies and the reader settings in force.
#include "qv/voice_runtime/reader_slots.hpp"

namespace qv::voice_runtime {

voice_chat::Wire reader_settings_snapshot(const ReaderSlots& slots) {
  auto stored = slots.reader_settings.copy();
  // Two layers can be empty: the copy itself and the value inside it. Both give default settings.
  if (!stored || !*stored) return {};
  return **stored;
}

std::optional<LiveVoiceOverride> live_voice_override(const ReaderSlots& slots) {
  auto slot = slots.live_override.copy();
  if (!slot || !*slot) return std::nullopt;
  return (*slot)->override_;
}

std::optional<VoicePreset> current_preset(const ReaderSlots& slots) {
  auto preset = slots.current_preset.copy();
  if (!preset) return std::nullopt;
  return *preset;
}

std::optional<VoicePreset> active_preset(const ReaderSlots& slots) {
  // A live override that carries no preset falls through to the current preset.
  if (auto live = live_voice_override(slots); live && live->preset) return live->preset;
  return current_preset(slots);
}

// Builds in layers, each over the last: stored settings, then the active preset, then the live
// overrides. The preset's language is taken unconditionally, its emojis and moderation just when
// it has them.
voice_chat::Wire effective_reader_settings(const ReaderSlots& slots) {
  const auto preset = active_preset(slots);
  voice_chat::Wire settings = reader_settings_snapshot(slots);
  if (preset) {
    settings.default_lang = preset->lang;
    if (preset->emojis) settings.emojis = preset->emojis;
    if (preset->moderation) settings.moderation = *preset->moderation;
  }
  const auto live = live_voice_override(slots);
  if (!live) return settings;
  auto applied = apply_reader_overrides(settings, live->reader_overrides);
  // Overrides that fail to apply are dropped as a whole, leaving the stored settings with the
  // preset on top.
  return applied ? *applied : settings;
}

}  // namespace qv::voice_runtime
