// live_profiles/models/live_voice.cpp - the voice part of a compiled profile.
#include "live_profiles/models/live_voice.hpp"

namespace qv::app::live_profiles {

LiveVoicePlan live_voice_spec(const live_actions::CompiledProfile& profile) {
  const live_actions::VoiceSettings& voice = profile.profile.voice;
  LiveVoicePlan plan{voice.preset_id, voice.reader_enabled, voice.reader_overrides, {}, {}};
  plan.prerender.reserve(profile.phrases.size());
  for (const live_actions::PreparedPhrase& phrase : profile.phrases) {
    plan.prerender.push_back(PrerenderText{phrase.text, phrase.preset});
  }
  plan.sounds.reserve(profile.sounds.size());
  for (const live_actions::SoundPreload& sound : profile.sounds) {
    plan.sounds.push_back(LiveSound{sound.file, sound.gain});
  }
  return plan;
}

}  // namespace qv::app::live_profiles
