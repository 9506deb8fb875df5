// live_profiles/models/live_voice.cpp - the voice part of a compiled profile.
#include "live_profiles/models/live_voice.hpp"

namespace qv::app::live_profiles {

LiveVoiceSpec live_voice_spec(const live_actions::CompiledProfile& profile) {
  const live_actions::VoiceSettings& voice = profile.profile.voice;
  LiveVoiceSpec spec{voice.preset_id, voice.reader_enabled, voice.reader_overrides, {}, {}};
  spec.prerender.reserve(profile.phrases.size());
  for (const live_actions::PreparedPhrase& phrase : profile.phrases) {
    spec.prerender.push_back(PrerenderText{phrase.text, phrase.preset});
  }
  spec.sounds.reserve(profile.sounds.size());
  for (const live_actions::SoundPreload& sound : profile.sounds) {
    spec.sounds.push_back(LiveSound{sound.file, sound.gain});
  }
  return spec;
}

}  // namespace qv::app::live_profiles
